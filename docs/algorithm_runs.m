function runs = algorithm_runs ()
% ALGORITHM_RUNS  The reconstructions that docs/algorithms.md shows.
%
%   runs = algorithm_runs ()
%
% Reconstructs the 96 x 96 modified Shepp-Logan phantom from its line
% integrals, computed in closed form (demo/ellipse_sinogram) for a
% parallel-beam scanner of 100 bins and 90 angles over 180 degrees, with
% every reconstruction function of the toolbox that exists: irfbp once,
% the iterative ones for 20 iterations with a stored matrix of model 2
% (strip integrals, weights in units of length: G * x is the line integral).
% Returns a struct array: name, call (the call as the page shows it),
% x (the image), err (relative error against the phantom after each
% iteration; one value for irfbp), cost (info.cost), seconds (per
% iteration). Needs the plug-ins, the toolbox and demo/ on the path.

  n = 96;  nb = 100;  na = 90;  niter = 20;
  [xtrue, ell] = shepp_logan (n);
  g = irgeom (2, 'nx', n, 'nb', nb, 'na', na, 'units', 'length', 'tiny', 0.01, ...
              'support', sprintf ('ellipse 0 0 %d %d', n / 2 - 1, n / 2 - 1));
  s = ((0:nb - 1).' - (nb - 1) / 2) / (n / 2);
  y = (n / 2) * ellipse_sinogram (ell, (0:na - 1) * pi / na, s);
  G = irsystem (g, 'threads', 1);
  Gc = irsystem (g, 'grouping', 'col', 'threads', 1);
  relerr = @(x) norm (real (x(:)) - xtrue(:)) / norm (xtrue(:));
  track = @(x, info) error_log ('add', relerr (x));

  list = {
    'irfbp',  'x = irfbp (g, y, ''window'', ''hann'');'
    'irem',   'x = irem (G, y, ''niter'', 20, ''subsets'', 6);'
    'irsirt', 'x = irsirt (G, y, ''niter'', 20, ''subsets'', 6, ''nonneg'', true);'
    'irpwls', 'x = irpwls (Gc, y, ''niter'', 20, ''beta'', 4, ''potential'', ''hyper'', ''delta'', 0.02);'
    'ircg',   'x = ircg (G, y(:), ''niter'', 20, ''beta'', 4, ''penalty'', ''roughness'', ''imsize'', [96 96]);'
  };
  runs = struct ('name', {}, 'call', {}, 'x', {}, 'err', {}, 'cost', {}, 'seconds', {});
  for k = 1:size (list, 1)
    name = list{k, 1};
    if ~exist (name, 'file')
      continue;                         % not written yet: no section
    end
    error_log ('reset');
    call = list{k, 2};
    if strcmp (name, 'irfbp')
      t0 = tic ();
      x = eval ([call(1:end - 2) ');']);
      sec = toc (t0);
      err = relerr (x);
      cost = zeros (0, 1);
    else
      [x, info] = eval ([strrep(call(5:end - 2), 'x = ', '') ', ''callback'', track);']);
      err = error_log ('get');
      cost = info.cost;
      sec = diff ([0; info.seconds]);
    end
    runs(end + 1) = struct ('name', name, 'call', call, 'x', reshape (real (x), n, n), 'err', err(:), ...
                            'cost', cost(:), 'seconds', sec(:));
  end
end

function v = error_log (what, e)
  % The errors that the callback records, one per iteration.
  persistent list
  switch what
    case 'reset', list = zeros (0, 1);
    case 'add', list(end + 1, 1) = e;
    case 'get'
  end
  v = list;
  if strcmp (what, 'add')
    v = false;                          % the callback's answer: go on
  end
end
