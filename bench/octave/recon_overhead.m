function recon_overhead (nrep)
% The reconstruction functions' time outside the projections they call,
% and their error against the truth per iteration.
%
% Part 1 (256 x 256, model 9, 10 iterations): each method's whole run and,
% in the same run, the time spent inside the projection plug-in: every
% sysmatop call goes through a wrapper that adds its wall time (tic/toc
% around the call) to a total. The rest is outside the projections:
% element-wise work, the penalty (penaltydiff calls count as outside),
% bookkeeping, and the wrapper's own few microseconds per call (so the
% share outside is, if anything, overstated). Measured within one run, the
% load of a shared machine falls on both parts alike. Of nrep runs the one
% with the least whole time is shown. Beside it, the share outside from
% Octave's profiler (minimum of nrep runs), which counts its own cost per
% interpreted call as outside and so overstates it further.
%
% Part 2 (the ellipse phantom of demo/, 128 x 128, model 9): relative
% error ||x - truth|| / ||truth|| after 1, 5 and 20 iterations and the
% seconds per iteration of each method (noiseless data; PWLS with a small
% Huber penalty).
  if nargin < 1
    nrep = 3;
  end
  here = fileparts (mfilename ('fullpath'));
  addpath (fullfile (here, '..', '..', 'demo'));
  nt = 2;
  n = 256; nb = 367; na = 180; niter = 10; ns = 6;
  g = irgeom (9, 'nx', n, 'nb', nb, 'na', na, 'units', 'length');
  Gr = irsystem (g, 'threads', nt);
  Gc = irsystem (g, 'grouping', 'col', 'threads', nt);
  truth = ellipse_phantom (n) * 0.02;
  y = Gr * truth;

  % The calls ask for x only, so no method works out its cost (that takes
  % an extra forward projection per iteration with subsets, and the
  % penalty's value).
  beta = 2^-8;
  pw = {'beta', beta, 'potential', 'huber', 'delta', 0.002};
  m = {
    'irem ML-EM',        @() irem(Gr, y, 'niter', niter)
    'irem OS-EM 6',      @() irem(Gr, y, 'niter', niter, 'subsets', ns)
    'irsirt SIRT',       @() irsirt(Gr, y, 'niter', niter)
    'irsirt OS-SART 6',  @() irsirt(Gr, y, 'niter', niter, 'subsets', ns)
    'irpwls SQS',        @() irpwls(Gr, y, 'niter', niter, pw{:})
    'irpwls OS-SQS 6',   @() irpwls(Gr, y, 'niter', niter, 'subsets', ns, pw{:})
    'irpwls CD',         @() irpwls(Gc, y, 'niter', niter, pw{:})
  };
  fprintf ('Reconstruction overhead: %dx%d, model 9, %d bins x %d angles, %d iterations, %d threads\n', ...
           n, n, nb, na, niter, nt);
  fprintf ('(inside: wall time of the sysmatop calls, timed in the same run; the run of least whole time of %d;\n', nrep);
  fprintf (' profiled: the share outside sysmatop from the profiler, minimum of %d runs)\n', nrep);
  fprintf ('%-18s %9s %9s %10s %8s %9s %9s\n', 'method', 'whole s', 'inside s', 'outside s', 'outside', 'calls', 'profiled');
  timer = timed_plugin ();
  for i = 1:rows (m)
    best = struct ('whole', Inf, 'inside', 0, 'calls', 0);
    for r = 1:nrep
      t = timer.run (m{i, 2});
      if t.whole < best.whole
        best = t;
      end
    end
    prof = min (arrayfun (@(r) profiled_outside (m{i, 2}), 1:nrep));
    fprintf ('%-18s %9.3f %9.3f %10.3f %7.1f%% %9d %8.1f%%\n', m{i, 1}, best.whole, best.inside, ...
             best.whole - best.inside, 100 * (best.whole - best.inside) / best.whole, best.calls, 100 * prof);
  end
  timer.done ();

  % Part 2: error against the truth.
  n = 128;
  g = irgeom (9, 'nx', n, 'nb', 184, 'na', 120, 'units', 'length');
  Gr = irsystem (g, 'threads', nt);
  Gc = irsystem (g, 'grouping', 'col', 'threads', nt);
  truth = ellipse_phantom (n) * 0.02;
  y = Gr * truth;
  m(:, 2) = {
    @(k) irem(Gr, y, 'niter', k)
    @(k) irem(Gr, y, 'niter', k, 'subsets', ns)
    @(k) irsirt(Gr, y, 'niter', k)
    @(k) irsirt(Gr, y, 'niter', k, 'subsets', ns)
    @(k) irpwls(Gr, y, 'niter', k, pw{:})
    @(k) irpwls(Gr, y, 'niter', k, 'subsets', ns, pw{:})
    @(k) irpwls(Gc, y, 'niter', k, pw{:})
  };
  fprintf ('\nError against the truth: ellipse phantom %dx%d, model 9, 184 bins x 120 angles, noiseless, %d threads\n', ...
           n, n, nt);
  fprintf ('%-18s %9s %9s %9s %12s\n', 'method', 'after 1', 'after 5', 'after 20', 's/iteration');
  for i = 1:rows (m)
    e = zeros (1, 3);
    its = [1 5 20];
    for j = 1:3
      [xk, info] = m{i, 2} (its(j));
      e(j) = norm (xk(:) - truth(:)) / norm (truth(:));
    end
    fprintf ('%-18s %9.4f %9.4f %9.4f %12.4f\n', m{i, 1}, e, info.seconds(end) / info.niter);
  end
end

function timer = timed_plugin ()
% A timer of the sysmatop calls made by a function: a folder put first on
% the path holds sysmatop.m, which calls a copy of the plug-in under
% another name between tic and toc and adds the time to a global total.
%   t = timer.run (f)   runs f once: t.whole, t.inside (seconds), t.calls
%   timer.done ()       removes the folder from the path
  mex = which ('sysmatop');
  [~, ~, ext] = fileparts (mex);
  dir = tempname ();
  mkdir (dir);
  copyfile (mex, fullfile (dir, ['bench_sysmatop' ext]));
  fid = fopen (fullfile (dir, 'sysmatop.m'), 'w');
  fprintf (fid, '%s\n', ...
           'function varargout = sysmatop (varargin)', ...
           '  global bench_plugin_time bench_plugin_calls', ...
           '  t0 = tic ();', ...
           '  [varargout{1:nargout}] = bench_sysmatop (varargin{:});', ...
           '  bench_plugin_time = bench_plugin_time + toc (t0);', ...
           '  bench_plugin_calls = bench_plugin_calls + 1;', ...
           'end');
  fclose (fid);
  timer.run = @(f) timed_run (f, dir);
  timer.done = @() cleanup (dir);
end

function t = timed_run (f, dir)
  global bench_plugin_time bench_plugin_calls
  addpath (dir);
  bench_plugin_time = 0;
  bench_plugin_calls = 0;
  t0 = tic ();
  f ();
  t.whole = toc (t0);
  t.inside = bench_plugin_time;
  t.calls = bench_plugin_calls;
  rmpath (dir);
end

function cleanup (dir)
  confirm_recursive_rmdir (false, 'local');
  rmdir (dir, 's');
end

function share = profiled_outside (f)
% 1 - (time inside sysmatop) / (time of f), both from one profiled run.
  profile clear;
  profile on;
  t0 = tic ();
  f ();
  whole = toc (t0);
  profile off;
  p = profile ('info');
  names = {p.FunctionTable.FunctionName};
  inside = sum ([p.FunctionTable(strcmp (names, 'sysmatop')).TotalTime]);
  share = 1 - inside / whole;
end

