function p = nufft_setup (d, who, args)
% Checks the arguments {om, N [, K [, J]] [, 'threads', n]} of a
% d-dimensional non-uniform FFT and makes its tables: per dimension the
% Kaiser-Bessel table h{i}, the scaling s{i} and the grid rows idx{i} of
% the samples; tm the frequencies in grid units; err the expected relative
% error; threads the thread count of the interpolation.
  opt = struct ('threads', default_threads ());
  first = find (cellfun (@ischar, args), 1);
  if ~isempty (first)
    opt = parse_options (opt, args(first:end), who);
    args = args(1:first - 1);
  end
  p.threads = min (check_threads (opt.threads, who), default_threads ());
  if numel (args) < 2 || numel (args) > 4
    error ('irplug:badSize', '%s: takes om, N and optionally K and J: %s (om, N, K, J)', who, who);
  end
  args(end + 1:4) = {[]};
  [om, N, K, J] = args{:};
  if ~(isnumeric (om) && isreal (om) && ~issparse (om) && ndims (om) == 2 && size (om, 2) == d && all (isfinite (om(:))))
    error ('irplug:badSize', '%s: om must be a real, finite M-by-%d matrix of frequencies (radians), got %s', ...
           who, d, describe (om));
  end
  p.N = pair (N, d, 1, who, 'N');
  if isempty (K)
    K = 2 * p.N;
  end
  p.K = pair (K, d, 1, who, 'K');
  if any (p.K < p.N)
    error ('irplug:badSize', '%s: K must be at least N (%s), got %s', who, mat2str (p.N), mat2str (p.K));
  end
  if isempty (J)
    J = 6;
  end
  p.J = pair (J, d, 1, who, 'J');
  if any (p.J > p.K)
    error ('irplug:badSize', '%s: J must be at most K (%s), got %s', who, mat2str (p.K), mat2str (p.J));
  end
  % The interpolation takes locations below 1e9 grid units; om is periodic,
  % so a caller with larger values can reduce them first.
  lim = 1e9 * 2*pi ./ p.K;
  for i = 1:d
    bad = find (abs (om(:, i)) >= lim(i), 1);
    if ~isempty (bad)
      error ('irplug:badValue', ['%s: om(%d,%d) = %g is beyond the %.4g radians this grid allows (1e9 grid units); ' ...
             'om is periodic in 2*pi: reduce it with mod (om + pi, 2*pi) - pi'], who, bad, i, om(bad, i), lim(i));
    end
  end
  p.L = 1024;
  p.M = size (om, 1);
  p.om = double (om);
  p.tm = zeros (p.M, d);
  for i = 1:d
    p.tm(:, i) = p.om(:, i) * p.K(i) / (2*pi);   % grid units, rounded as om * K / (2*pi)
  end
  e = zeros (1, d);
  for i = 1:d
    [p.h{i}, p.s{i}, e(i)] = nufft_kb_table (p.N(i), p.K(i), p.J(i), p.L);
    p.idx{i} = mod ((0:p.N(i) - 1) - floor (p.N(i) / 2), p.K(i)) + 1;
  end
  % The kernel is a product over dimensions: its relative errors add (with
  % their product), plus the linear table lookup's own, below 1e-6.
  p.err = prod (1 + e) - 1 + 1e-6;
  if p.err > 1e-2
    error ('irplug:lowAccuracy', ['%s: N = %s, K = %s, J = %s give an expected relative error of %.2g, above 1e-2; ' ...
           'use a larger grid K (the default 2*N with J = 6 gives about 1e-5) or more neighbours J'], ...
           who, mat2str (p.N), mat2str (p.K), mat2str (p.J), p.err);
  end
end

function v = pair (v, d, lo, who, name)
  if ~(isnumeric (v) && isreal (v) && (numel (v) == 1 || numel (v) == d) && all (v == round (v)) && all (v >= lo))
    error ('irplug:badSize', '%s: %s must be %d or %d whole numbers of at least %d, got %s', who, name, 1, d, lo, describe (v));
  end
  v = double (v(:).') .* ones (1, d);
end
