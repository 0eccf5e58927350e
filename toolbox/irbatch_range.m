function irbatch_range (stack_file, matrix_file, options_file, first, last, out_dir)
% IRBATCH_RANGE  Reconstruct one range of slices of a stack from files: the
% unit of work of a batch scheduler's job array (scripts/irbatch-range).
%
%   irbatch_range (stack_file, matrix_file, options_file, first, last, out_dir)
%
% Inputs:
%   stack_file    char: a .mat file holding Y, nb-by-na-by-nz sinograms
%   matrix_file   char: the .wtf system matrix file
%   options_file  char: a .mat file holding method (char, a function
%                 name such as 'irem') and options (cell of name-value
%                 pairs); or a text file whose first line is
%                 "method <name>" and whose other lines are "<name> <value>"
%                 (a value that reads as a number is that number)
%   first, last   slices first..last (from 1; last is capped at nz)
%   out_dir       char: existing folder of the per-range results
%   'threads' may be among the options: projection threads (default 1).
%
% Writes out_dir/slices_<first>_<last>.mat (X: the images of the range,
% first, last, failed, messages) under a temporary name first and renames
% it when complete, so that a run that is killed never leaves a partial
% result under the final name; a re-run overwrites it. A failed slice is
% recorded there (and its page is NaN); the function then ends with an
% error naming it, after the other slices of the range are done.
%
% From a shell, one range of a job array runs as
%   scripts/irbatch-range Y.mat G.wtf opts.txt 1 8 out
%
% Example:
%   g = irgeom (2, 'nx', 16, 'nb', 20, 'na', 12, 'tiny', 0.01);
%   G = irsystem (g);
%   d = tempname ();  mkdir (d);
%   save (G, fullfile (d, 'G.wtf'));
%   Y = repmat (G * ones (16), [1 1 4]);
%   save (fullfile (d, 'Y.mat'), 'Y');
%   fid = fopen (fullfile (d, 'opts.txt'), 'w');
%   fprintf (fid, 'method irem\nniter 3\n');
%   fclose (fid);
%   irbatch_range (fullfile (d, 'Y.mat'), fullfile (d, 'G.wtf'), fullfile (d, 'opts.txt'), 1, 2, d);
%   dir (fullfile (d, 'slices_*.mat'))
%
% See also: irbatch_merge, irbatch

  who = 'irbatch_range';
  if ~(isnumeric (first) && isnumeric (last) && isscalar (first) && isscalar (last) ...
       && first == round (first) && last == round (last) && first >= 1 && last >= first)
    error ('irplug:badOption', '%s: first and last must be whole numbers with 1 <= first <= last', who);
  end
  if ~exist (out_dir, 'dir')
    error ('irplug:badOption', '%s: output folder ''%s'' does not exist', who, out_dir);
  end
  s = load (stack_file);
  if ~isfield (s, 'Y')
    error ('irplug:badOption', '%s: ''%s'' holds no variable Y', who, stack_file);
  end
  [method, opts] = read_options (options_file, who);
  threads = 1;
  keep = true (size (opts));
  for i = 1:2:numel (opts)
    if strcmpi (opts{i}, 'threads')
      threads = opts{i + 1};
      keep(i:i + 1) = false;
    end
  end
  opts = opts(keep);
  nz = size (s.Y, 3);
  last = min (last, nz);
  if first > nz
    error ('irplug:badOption', '%s: first slice %d is beyond the stack''s %d slices', who, first, nz);
  end
  job = struct ('method', method, 'file', matrix_file, 'threads', threads);
  X = [];
  failed = zeros (1, 0);
  messages = {};
  for k = first:last
    r = irbatch_task (job, k, s.Y(:, :, k), opts);
    if isempty (r.message)
      if isempty (X)
        X = nan ([size(r.x, 1) size(r.x, 2) last - first + 1], class (r.x));
      end
      X(:, :, k - first + 1) = r.x;
    else
      failed(end + 1) = k;
      messages{end + 1} = r.message;
    end
  end
  name = fullfile (out_dir, sprintf ('slices_%d_%d.mat', first, last));
  part = fullfile (out_dir, sprintf ('.slices_%d_%d.part.mat', first, last));
  save ('-mat', part, 'X', 'first', 'last', 'failed', 'messages');
  [ok, msg] = movefile (part, name, 'f');
  if ~ok
    error ('irplug:badOption', '%s: cannot write ''%s'': %s', who, name, msg);
  end
  if ~isempty (failed)
    lines = cell (1, numel (failed));
    for i = 1:numel (failed)
      lines{i} = sprintf ('slice %d: %s', failed(i), messages{i});
    end
    error ('irplug:batchFailed', '%s: %d of %d slices failed:\n  %s', who, numel (failed), last - first + 1, ...
           strjoin (lines, sprintf ('\n  ')));
  end
end

function [method, opts] = read_options (file, who)
  if ~exist (file, 'file')
    error ('irplug:badOption', '%s: options file ''%s'' not found', who, file);
  end
  [~, ~, ext] = fileparts (file);
  if strcmpi (ext, '.mat')
    s = load (file);
    if ~(isfield (s, 'method') && ischar (s.method))
      error ('irplug:badOption', '%s: ''%s'' must hold method (char), and options (cell)', who, file);
    end
    method = s.method;
    opts = {};
    if isfield (s, 'options')
      opts = s.options;
    end
    return;
  end
  text = fileread (file);
  lines = regexp (text, '\r?\n', 'split');
  method = '';
  opts = {};
  for i = 1:numel (lines)
    line = strtrim (lines{i});
    if isempty (line) || line(1) == '%'
      continue;
    end
    [name, rest] = strtok (line);
    rest = strtrim (rest);
    if strcmp (name, 'method')
      method = rest;
      continue;
    end
    value = str2double (rest);
    if isnan (value) && ~strcmpi (rest, 'nan')
      value = rest;
    end
    opts(end + 1:end + 2) = {name, value};
  end
  if isempty (method)
    error ('irplug:badOption', '%s: ''%s'' names no method (a line "method irem", say)', who, file);
  end
end
