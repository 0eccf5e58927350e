function p = nufft_setup (d, who, args)
% Checks the arguments {om, N [, K [, J]]} of a d-dimensional non-uniform
% FFT and makes its tables: per dimension the Kaiser-Bessel table h{i}, the
% scaling s{i} and the grid rows idx{i} of the samples; tm the frequencies
% in grid units.
  if numel (args) < 2 || numel (args) > 4
    error ('irplug:badSize', '%s: takes om, N and optionally K and J: %s (om, N, K, J)', who, who);
  end
  args(end + 1:4) = {[]};
  [om, N, K, J] = args{:};
  if ~(isnumeric (om) && isreal (om) && ndims (om) == 2 && size (om, 2) == d && all (isfinite (om(:))))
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
  p.L = 1024;
  p.M = size (om, 1);
  p.om = double (om);
  p.tm = zeros (p.M, d);
  for i = 1:d
    p.tm(:, i) = p.om(:, i) * p.K(i) / (2*pi);   % grid units, rounded as om * K / (2*pi)
  end
  for i = 1:d
    [p.h{i}, p.s{i}] = nufft_kb_table (p.N(i), p.K(i), p.J(i), p.L);
    p.idx{i} = mod ((0:p.N(i) - 1) - floor (p.N(i) / 2), p.K(i)) + 1;
  end
end

function v = pair (v, d, lo, who, name)
  if ~(isnumeric (v) && isreal (v) && (numel (v) == 1 || numel (v) == d) && all (v == round (v)) && all (v >= lo))
    error ('irplug:badSize', '%s: %s must be %d or %d whole numbers of at least %d, got %s', who, name, 1, d, lo, describe (v));
  end
  v = double (v(:).') .* ones (1, d);
end
