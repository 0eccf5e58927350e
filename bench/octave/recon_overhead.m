function recon_overhead (nrep)
% The reconstruction functions' time outside the projections they call,
% and their error against the truth per iteration.
%
% Part 1 (256 x 256, model 9, 10 iterations): each method's whole run
% (minimum of nrep runs) beside the time of the same projection calls
% timed alone (each kind of call timed on its own, minimum of nrep,
% times the number of such calls the method makes; the counts are those
% of the code in toolbox/, written out below). The rest is the time spent
% outside the projections: element-wise work, the penalty, bookkeeping.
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
  x = truth;

  % Each kind of projection call alone.
  t.forw = best (nrep, @() Gr * x);
  t.back = best (nrep, @() Gr' * y);
  t.bforw = 0;  t.bback = 0;
  for k = 1:ns
    % the form the reconstructions use: compact where irsystem has it
    try
      B = Gr.block (k, ns, 'compact');
      yk = y(:, k:ns:end);
    catch
      B = Gr.block (k, ns);
      yk = y;
    end
    t.bforw = t.bforw + best (nrep, @() B * x);
    t.bback = t.bback + best (nrep, @() B' * yk);
  end
  t.cforw = best (nrep, @() Gc * x);
  t.cback = best (nrep, @() Gc' * y);
  t.back2 = best (nrep, @() (Gc .^ 2)' * y);
  w = ones (nb, na);
  dj = (Gc .^ 2)' * w;
  t.pscd = best (nrep, @() Gc.pscd (x, Gc * x - y, w, dj));

  % Method, call, and the projection calls it makes (bforw/bback: one
  % sweep over all subsets). The calls ask for x only, so no method works
  % out its cost (that takes an extra forward projection per iteration
  % with subsets, and the penalty's value).
  beta = 2^-8;
  pw = {'beta', beta, 'potential', 'huber', 'delta', 0.002};
  m = {
    'irem ML-EM',        @() irem(Gr, y, 'niter', niter),                      struct('forw', 11, 'back', 11)
    'irem OS-EM 6',      @() irem(Gr, y, 'niter', niter, 'subsets', ns),       struct('bforw', 10, 'bback', 11)
    'irsirt SIRT',       @() irsirt(Gr, y, 'niter', niter),                    struct('forw', 12, 'back', 11)
    'irsirt OS-SART 6',  @() irsirt(Gr, y, 'niter', niter, 'subsets', ns),     struct('bforw', 11, 'bback', 11)
    'irpwls SQS',        @() irpwls(Gr, y, 'niter', niter, pw{:}),             struct('forw', 12, 'back', 11)
    'irpwls OS-SQS 6',   @() irpwls(Gr, y, 'niter', niter, 'subsets', ns, pw{:}), struct('forw', 2, 'back', 1, 'bforw', 10, 'bback', 10)
    'irpwls CD',         @() irpwls(Gc, y, 'niter', niter, pw{:}),             struct('cforw', 22, 'cback', 11, 'back2', 1, 'pscd', 10)
  };
  fprintf ('Reconstruction overhead: %dx%d, model 9, %d bins x %d angles, %d iterations, %d threads, min of %d runs\n', ...
           n, n, nb, na, niter, nt, nrep);
  fprintf ('(profiled: the share of a run''s time spent outside the sysmatop calls, from the profiler,\n');
  fprintf (' in the same run, so that the load of a shared machine cancels; min of %d runs)\n', nrep);
  fprintf ('%-18s %10s %14s %10s %9s %9s\n', 'method', 'whole s', 'projections s', 'outside s', 'outside', 'profiled');
  for i = 1:rows (m)
    whole = best (nrep, m{i, 2});
    c = m{i, 3};
    proj = 0;
    for f = fieldnames (c)'
      proj = proj + c.(f{1}) * t.(f{1});
    end
    fprintf ('%-18s %10.3f %14.3f %10.3f %8.1f%% %8.1f%%\n', m{i, 1}, whole, proj, whole - proj, ...
             100 * (whole - proj) / whole, 100 * min (arrayfun (@(r) profiled_outside (m{i, 2}), 1:nrep)));
  end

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

function s = best (nrep, f)
% Minimum wall time of nrep calls of f.
  s = Inf;
  for r = 1:nrep
    t0 = tic ();
    f ();
    s = min (s, toc (t0));
  end
end
