function [X, info] = irbatch (method, G, Y, varargin)
% IRBATCH  Reconstruct a stack of sinograms slice by slice, in this process
% or on several worker processes and machines.
%
%   X = irbatch (method, G, Y)
%   [X, info] = irbatch (method, G, Y, 'executor', e, 'workers', n, ...)
%
% Each slice Y(:, :, k) is reconstructed on its own by the reconstruction
% function method with the same system matrix G and the same options, and
% the images come back in slice order. Every executor gives the same bits:
% the projections give the same result for any thread count.
%
% Inputs:
%   method   function handle of a reconstruction function taking
%            (G, y, options...), such as @irem, @irsirt or @irpwls; on
%            the 'cluster' executor a named function (not an anonymous one)
%   G        irsystem operator, or char: the name of a .wtf matrix file
%   Y        nb-by-na-by-nz sinograms (or (nb*na)-by-nz), any real class
% Options of irbatch (all other options are passed to method):
%   'executor'  char: 'serial' (default; this process, slices in order),
%               'local' (worker processes on this machine, through the
%               Octave package parallel: parcellfun) or 'cluster' (running
%               servers of that package: pconnect, then netcellfun)
%   'workers'   double: worker processes ('local'; default: one per core),
%               or slices sent to the servers at a time ('cluster';
%               default: 2 per server)
%   'servers'   cell of host names of the running servers ('cluster';
%               default {'localhost'})
%   'file'      char: where the matrix file is written when G is an
%               operator in memory and the executor is not 'serial';
%               default: a temporary file, deleted at the end. For
%               'cluster' it must be a path every server can read.
%   'verbose'   logical: one line per finished slice (slices done, seconds
%               elapsed, estimated seconds left); default false
%   'errors'    char: 'raise' (default: after all slices, an error naming
%               every failed slice, the other slices' images saved in a
%               file that the message names) or 'return' (X holds NaN for
%               the failed slices and info.failed lists them)
% Options of method whose value is a stack with one nb-by-na (or
% nx-by-ny) page per slice ('background', 'weights', 'x0') are given
% page by page; every other option goes to every slice as it is.
%
% Each worker loads the matrix file once, keeps it for all its slices and
% projects with (cores / workers) threads, so the machine is not
% oversubscribed; only the slices travel.
%
% Outputs:
%   X     nx-by-ny-by-nz images, the class method returns
%   info  struct: executor, workers, threads (per worker), slices,
%         seconds, failed (slice indices), messages (one per failed slice),
%         slice_info (cell of each slice's info record, where method gives
%         one)
%
% Errors (identifier irplug:*): badOption, badSize, badClass, batchFailed,
% noParallel (the Octave package parallel is missing: apt-get install
% octave-parallel).
%
% Example:
%   g = irgeom (2, 'nx', 16, 'nb', 20, 'na', 12, 'tiny', 0.01);
%   G = irsystem (g, 'threads', 1);
%   x = zeros (16);  x(5:12, 6:11) = 1;
%   Y = repmat (G * x, [1 1 3]);
%   X = irbatch (@irem, G, Y, 'niter', 5);
%   size (X)
%
% See also: irem, irsirt, irpwls, irbatch_range, irbatch_merge

  who = 'irbatch';
  if ~isa (method, 'function_handle')
    error ('irplug:badOption', '%s: method must be a function handle such as @irem, got %s', who, class (method));
  end
  opt = struct ('executor', 'serial', 'workers', [], 'servers', {{'localhost'}}, 'file', '', ...
                'verbose', false, 'errors', 'raise');
  [opt, passed] = split_options (opt, varargin, who);
  if ~(ischar (opt.executor) && any (strcmp (opt.executor, {'serial', 'local', 'cluster'})))
    error ('irplug:badOption', '%s: ''executor'' must be ''serial'', ''local'' or ''cluster'', got %s', ...
           who, describe (opt.executor));
  end
  if ~(ischar (opt.errors) && any (strcmp (opt.errors, {'raise', 'return'})))
    error ('irplug:badOption', '%s: ''errors'' must be ''raise'' or ''return'', got %s', who, describe (opt.errors));
  end
  if ~isempty (opt.workers) && ~(isnumeric (opt.workers) && isscalar (opt.workers) && opt.workers == round (opt.workers) ...
                                 && opt.workers >= 1 && opt.workers < 2^31)
    error ('irplug:badOption', '%s: ''workers'' must be a whole number from 1 up, got %s', who, describe (opt.workers));
  end
  if ~(iscellstr (opt.servers) && ~isempty (opt.servers))
    error ('irplug:badOption', '%s: ''servers'' must be a cell of host names, got %s', who, describe (opt.servers));
  end
  if ~(ischar (opt.file) && size (opt.file, 1) <= 1)
    error ('irplug:badOption', '%s: ''file'' must be a file name (char row), got %s', who, describe (opt.file));
  end

  [G, file] = matrix_of (G, who);
  if ~((isnumeric (Y) || islogical (Y)) && isreal (Y))
    error ('irplug:badClass', '%s: Y must be a real numeric stack of sinograms, got %s', who, describe (Y));
  end
  sino = size (G, 1);
  if size (Y, 1) == sino && ndims (Y) == 2
    nz = size (Y, 2);
    slice = @(k) Y(:, k);
  elseif size (Y, 1) * size (Y, 2) == sino
    nz = size (Y, 3);
    slice = @(k) Y(:, :, k);
  else
    error ('irplug:badSize', '%s: Y must be nb-by-na-by-nz sinograms of %d values each, got %s', ...
           who, sino, dims_text (Y));
  end
  if ndims (Y) > 3
    error ('irplug:badSize', '%s: Y must be nb-by-na-by-nz sinograms, got %s', who, dims_text (Y));
  end
  slice_opts = paged_options (passed, nz);

  cores = default_threads ();
  t0 = tic ();
  switch opt.executor
    case 'serial'
      workers = 1;
      threads = NaN;
    case 'local'
      need_parallel (who);
      workers = opt.workers;
      if isempty (workers)
        workers = cores;
      end
      workers = min (workers, max (nz, 1));
      threads = max (1, floor (cores / workers));
    case 'cluster'
      need_parallel (who);
      workers = opt.workers;
      if isempty (workers)
        workers = 2 * numel (opt.servers);
      end
      threads = 1;
  end

  % A matrix in memory goes to a file that every worker loads once.
  made = '';
  if ~strcmp (opt.executor, 'serial') && isempty (file)
    file = opt.file;
    if isempty (file)
      file = [tempname() '.wtf'];
      made = file;
    end
    save (G, file);
  end
  cleanup = onCleanup (@() remove_file (made));

  results = cell (nz, 1);
  done = 0;
  switch opt.executor
    case 'serial'
      for k = 1:nz
        results{k} = irbatch_task (struct ('method', method, 'G', G), k, slice (k), slice_opts{k});
        done = progress (opt.verbose, done, nz, t0, k);
      end
    case 'local'
      % One call for the whole stack: each call of the pool costs about a
      % second. Each worker prints the progress line of the slice it ends
      % and leaves the slice's result in a spool folder, from which the
      % finished slices are taken back if a worker process dies.
      spool = tempname ();
      mkdir (spool);
      spool_cleanup = onCleanup (@() rmdir (spool, 's'));
      job = struct ('method', method, 'file', file, 'threads', threads, 'spool', spool, ...
                    'verbose', opt.verbose, 'slices', nz, 'start', now () * 86400);
      fun = @(k, y, o) irbatch_task (job, k, y, o);
      run = @(ks) local_round (workers, fun, ks, slice, slice_opts, spool);
      % A worker process that dies ends the whole call. Slices go out in
      % order, so the one that killed it is among the first few it did not
      % return: those are run again one call each, the rest together, until
      % every slice has a result or its own failure.
      todo = 1:nz;
      while ~isempty (todo)
        [results(todo), left] = run (todo);
        suspects = left(1:min (workers, numel (left)));
        for k = suspects
          results(k) = run (k);
        end
        todo = left(numel (suspects) + 1:end);
      end
    case 'cluster'
      sockets = connect (opt.servers, who);
      closer = onCleanup (@() sclose (sockets));
      % The servers' sessions find this toolbox and the plug-ins where this
      % session does.
      folders = unique ({fileparts(mfilename ('fullpath')), fileparts(which ('sysmatop'))});
      reval (sprintf ('addpath (''%s'');', folders{:}), sockets);
      job = struct ('method', func2str (method), 'file', file, 'threads', threads);
      fun = @(k, y, o) irbatch_task (job, k, y, o);
      ys = arrayfun (slice, 1:nz, 'UniformOutput', false);
      try
        got = netcellfun (sockets, fun, num2cell (1:nz), ys, slice_opts(:)', 'UniformOutput', false, ...
                          'ErrorHandler', @worker_error);
        results = got(:);
      catch err
        results = cell (nz, 1);
        for k = 1:nz
          results{k} = struct ('slice', k, 'x', [], 'info', [], 'message', ['server failed: ' err.message]);
        end
      end
      % The servers' output does not reach this session: the lines come
      % when the stack is back.
      for k = 1:nz
        done = progress (opt.verbose, done, nz, t0, k);
      end
  end

  [X, info] = assemble (results, nz);
  info.executor = opt.executor;
  info.workers = workers;
  info.threads = threads;
  info.seconds = toc (t0);
  if ~isempty (info.failed) && strcmp (opt.errors, 'raise')
    kept = [tempname() '_irbatch.mat'];
    save ('-mat', kept, 'X', 'info');
    lines = cell (1, numel (info.failed));
    for i = 1:numel (info.failed)
      lines{i} = sprintf ('slice %d: %s', info.failed(i), info.messages{i});
    end
    error ('irplug:batchFailed', '%s: %d of %d slices failed (the other slices'' images, NaN for these, are in %s):\n  %s', ...
           who, numel (info.failed), nz, kept, strjoin (lines, sprintf ('\n  ')));
  end
end

function [opt, passed] = split_options (opt, args, who)
% irbatch's own options out of args; the others, in their order, for method.
  if mod (numel (args), 2) ~= 0
    error ('irplug:badOption', '%s: options must come in name, value pairs', who);
  end
  own = fieldnames (opt);
  passed = {};
  for i = 1:2:numel (args)
    name = args{i};
    if ~(ischar (name) && size (name, 1) == 1)
      error ('irplug:badOption', '%s: option names must be char, got %s', who, describe (name));
    end
    hit = strcmpi (name, own);
    if any (hit)
      opt.(own{hit}) = args{i + 1};
    else
      passed(end + 1:end + 2) = args(i:i + 1);
    end
  end
end

function per = paged_options (passed, nz)
% The options of each slice: stacks of nz pages given page by page.
  paged = {'background', 'weights', 'x0'};
  per = cell (nz, 1);
  for k = 1:nz
    o = passed;
    for i = 1:2:numel (o)
      v = o{i + 1};
      if nz > 1 && any (strcmpi (o{i}, paged)) && isnumeric (v) && ndims (v) == 3 && size (v, 3) == nz
        o{i + 1} = v(:, :, k);
      end
    end
    per{k} = o;
  end
end

function [G, file] = matrix_of (G, who)
  file = '';
  if ischar (G)
    if ~(size (G, 1) == 1 && exist (G, 'file'))
      error ('irplug:badOption', '%s: matrix file ''%s'' not found', who, G);
    end
    file = G;
    G = irsystem ([], 'file', file);
  elseif ~isa (G, 'irsystem')
    error ('irplug:badClass', '%s: G must be an irsystem operator or a .wtf file name, got %s', who, class (G));
  end
end

function need_parallel (who)
  if ~exist ('OCTAVE_VERSION', 'builtin')
    error ('irplug:noParallel', '%s: the ''local'' and ''cluster'' executors use the Octave package parallel', who);
  end
  if ~exist ('parcellfun', 'file')
    try
      pkg ('load', 'parallel');
    catch
      error ('irplug:noParallel', '%s: the Octave package parallel is missing: apt-get install octave-parallel', who);
    end
  end
end

function sockets = connect (servers, who)
  try
    sockets = pconnect (servers, struct ('use_tls', false));
  catch err
    error ('irplug:badOption', '%s: cannot connect to the servers %s (%s); start them with octave-pserver --no-auth', ...
           who, strjoin (servers, ', '), err.message);
  end
end

function [results, left] = local_round (workers, fun, ks, slice, slice_opts, spool)
% Slices ks on the local workers; left lists those whose worker died.
  ys = arrayfun (slice, ks, 'UniformOutput', false);
  left = zeros (1, 0);
  try
    results = parcellfun (min (workers, numel (ks)), fun, num2cell (ks), ys, slice_opts(ks)', ...
                          'UniformOutput', false, 'ErrorHandler', @worker_error);
    results = results(:);
  catch err
    results = spooled (spool, ks, err.message);
    left = ks(cellfun (@(r) isempty (r.x) && strncmp (r.message, 'worker failed: ', 15), results));
  end
end

function results = spooled (spool, ks, why)
% The results of slices ks that the workers left in the spool folder; the
% other slices failed with why.
  results = cell (numel (ks), 1);
  for i = 1:numel (ks)
    name = fullfile (spool, sprintf ('slice_%d.mat', ks(i)));
    if exist (name, 'file')
      s = load (name);
      results{i} = s.r;
    else
      results{i} = struct ('slice', ks(i), 'x', [], 'info', [], 'message', ['worker failed: ' why]);
    end
  end
end

function r = worker_error (err, k, varargin)
  r = struct ('slice', k, 'x', [], 'info', [], 'message', ['worker failed: ' err.message]);
end

function done = progress (verbose, done, nz, t0, k)
  done = done + 1;
  if verbose
    t = toc (t0);
    fprintf ('irbatch: slice %d done, %d of %d, %.1f s elapsed, about %.1f s left\n', k, done, nz, t, t / done * (nz - done));
  end
end

function [X, info] = assemble (results, nz)
% The images in slice order; NaN pages for failed slices.
  info = struct ('executor', '', 'workers', 0, 'threads', 0, 'slices', nz, 'seconds', 0, ...
                 'failed', zeros (1, 0), 'messages', {{}}, 'slice_info', {cell(nz, 1)});
  X = [];
  shape = [];
  for k = 1:nz
    r = results{k};
    if isempty (r.message) && isempty (shape)
      shape = size (r.x);
      X = nan ([shape(1:2) nz], class (r.x));
    end
  end
  for k = 1:nz
    r = results{k};
    if isempty (r.message)
      X(:, :, k) = r.x;
      info.slice_info{k} = r.info;
    else
      info.failed(end + 1) = k;
      info.messages{end + 1} = r.message;
    end
  end
end

function remove_file (name)
  if ~isempty (name) && exist (name, 'file')
    delete (name);
  end
end
