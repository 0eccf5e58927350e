function r = irbatch_task (job, k, y, opts)
% IRBATCH_TASK  One slice of a batch reconstruction: what each worker of
% irbatch and each range of irbatch_range runs.
%
%   r = irbatch_task (job, k, y, opts)
%
% Inputs:
%   job   struct: method (function handle or name), and either G (an
%         operator) or file (a .wtf matrix file) with threads (projection
%         threads); optional path (a folder added to the path first, for
%         servers started elsewhere)
%   k     double: the slice index (reported back)
%   y     the slice's sinogram
%   opts  cell: name-value options of method for this slice
% Output:
%   r     struct: slice (k), x (the image), info (method's record, or []),
%         message ('' on success, else the error message; the error is
%         caught so that the other slices go on)
%
% A matrix file is loaded once per process and kept for the next slices
% (until another file, or the same file changed on disk, is asked for).
%
% Example:
%   g = irgeom (2, 'nx', 16, 'nb', 20, 'na', 12, 'tiny', 0.01);
%   G = irsystem (g);
%   r = irbatch_task (struct ('method', @irem, 'G', G), 1, G * ones (16), {'niter', 3});
%   size (r.x)
%
% See also: irbatch, irbatch_range

  persistent cached_key cached_G
  r = struct ('slice', k, 'x', [], 'info', [], 'message', '');
  try
    if isfield (job, 'G')
      G = job.G;
    else
      d = dir (job.file);
      if numel (d) ~= 1
        error ('irplug:badOption', 'irbatch_task: matrix file ''%s'' not found', job.file);
      end
      key = {job.file, d.bytes, d.datenum, job.threads};
      if ~isequal (key, cached_key)
        cached_G = [];
        cached_G = irsystem ([], 'file', job.file, 'threads', job.threads);
        cached_key = key;
      end
      G = cached_G;
    end
    method = job.method;
    if ischar (method)
      method = str2func (method);
    end
    % An anonymous method gives one output (its nargout does not say so).
    if nargout (method) == 1 || strncmp (func2str (method), '@', 1)
      r.x = method (G, y, opts{:});
    else
      [r.x, r.info] = method (G, y, opts{:});
    end
  catch err
    r.x = [];
    r.message = err.message;
  end
  if isfield (job, 'spool')
    spool_result (job, r);
  end
end

function spool_result (job, r)
% A worker of the 'local' executor leaves the result in the spool folder
% (under a temporary name, then renamed) and prints the slice's progress
% line. The count of finished slices is the position of this slice's
% fixed-width record in the shared progress file, which every worker
% appends to.
  name = fullfile (job.spool, sprintf ('slice_%d.mat', r.slice));
  part = fullfile (job.spool, sprintf ('.slice_%d.part', r.slice));
  save (part, 'r', '-v7');
  movefile (part, name, 'f');
  if ~job.verbose
    return;
  end
  f = fopen (fullfile (job.spool, 'done'), 'a');
  if f < 0
    return;
  end
  fprintf (f, '%7d\n', r.slice);
  fflush (f);
  done = ftell (f) / 8;
  fclose (f);
  t = now () * 86400 - job.start;
  fprintf ('irbatch: slice %d done, %d of %d, %.1f s elapsed, about %.1f s left\n', r.slice, done, job.slices, t, ...
           t / done * (job.slices - done));
end
