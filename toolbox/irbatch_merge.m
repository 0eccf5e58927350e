function X = irbatch_merge (out_dir, nz, out_file)
% IRBATCH_MERGE  Gather the per-range results of irbatch_range into one
% stack, checking that every slice is there exactly once.
%
%   X = irbatch_merge (out_dir, nz)
%   X = irbatch_merge (out_dir, nz, out_file)
%
% Inputs:
%   out_dir   char: the folder the ranges were written to
%   nz        double: the number of slices of the stack
%   out_file  char, optional: also save X there (.mat, under a temporary
%             name first, then renamed)
% Output:
%   X         nx-by-ny-by-nz images in slice order
%
% Errors (irplug:batchFailed) name the slices that no range holds, that two
% ranges hold, or that failed.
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
%   for first = [1 3]     % two ranges, as two jobs of a scheduler would
%     irbatch_range (fullfile (d, 'Y.mat'), fullfile (d, 'G.wtf'), fullfile (d, 'opts.txt'), first, first + 1, d);
%   end
%   X = irbatch_merge (d, 4);
%   size (X)
%
% See also: irbatch_range, irbatch

  who = 'irbatch_merge';
  files = dir (fullfile (out_dir, 'slices_*_*.mat'));
  owner = zeros (1, nz);
  X = [];
  failed = zeros (1, 0);
  twice = zeros (1, 0);
  for i = 1:numel (files)
    s = load (fullfile (out_dir, files(i).name));
    ks = s.first:s.last;
    if any (ks > nz)
      error ('irplug:batchFailed', '%s: %s holds slices up to %d, beyond nz = %d', who, files(i).name, s.last, nz);
    end
    twice = [twice, ks(owner(ks) > 0)];
    owner(ks) = i;
    failed = [failed, s.failed];
    if ~isempty (s.X)
      if isempty (X)
        X = nan ([size(s.X, 1) size(s.X, 2) nz], class (s.X));
      end
      X(:, :, ks) = s.X;
    end
  end
  missing = find (owner == 0);
  problems = {};
  if ~isempty (missing)
    problems{end + 1} = sprintf ('slices missing (no range file holds them): %s', mat2str (missing));
  end
  if ~isempty (twice)
    problems{end + 1} = sprintf ('slices held by two range files: %s', mat2str (unique (twice)));
  end
  if ~isempty (failed)
    problems{end + 1} = sprintf ('slices that failed: %s', mat2str (sort (failed)));
  end
  if ~isempty (problems)
    error ('irplug:batchFailed', '%s: %s in %s', who, strjoin (problems, '; '), out_dir);
  end
  if nargin > 2
    part = [out_file '.part.mat'];
    save ('-mat', part, 'X');
    [ok, msg] = movefile (part, out_file, 'f');
    if ~ok
      error ('irplug:badOption', '%s: cannot write ''%s'': %s', who, out_file, msg);
    end
  end
end
