%PENALTYDIFF  Neighbour differences of a roughness penalty and their weights.
%
%  d  = penaltydiff('forw', x, offsets, order, power)
%  x  = penaltydiff('back', d, offsets, order, power)
%  wk = penaltydiff('wk,tight', mask, offsets, distance_power, order)
%  wk = penaltydiff('wk,leak',  mask, offsets, distance_power, order)
%  [gw, cw, value] = penaltydiff('pot', d, wg, wc, [kind delta])
%  [g, c, value] = penaltydiff('grad', x, offsets, wg, wc, [kind delta])
%  [value, slope, curv] = penaltydiff('line', d, e, t, wg, [kind delta])
%
%  'forw' applies the differencing operator C to each column of x; 'back'
%  applies its exact transpose. An image of nx x ny x nz voxels is a column
%  of N = nx*ny*nz values (x fastest); a neighbour is a linear offset o >= 0
%  (1 = the next voxel in x, nx = the next row, nx+1 and nx-1 the
%  diagonals). First order pairs voxel n with n-o: d(n) = x(n) - x(n-o);
%  second order: d(n) = 2 x(n) - x(n-o) - x(n+o). The differences run along
%  the linear index: only the first o (second order: also the last o)
%  positions are zero, so a difference across the end of a row pairs voxels
%  of neighbouring rows; the weights below are zero there.
%
%  x        N x L real single     L images as columns (any shape with N rows)
%  d        N x K x L real single differences, offset k of image l in
%                                 d(:, k, l)
%  offsets  K-vector, int32 or integer-valued double, each >= 0 (0 is the
%           identity)
%  order    1 or 2 (int32 or double scalar)
%  power    1: C; 2: C with every entry squared; -1: C with every entry's
%           absolute value (int32 or double scalar)
%  mask     nx x ny (x nz) real single support mask (at most 3 dimensions);
%           a zero size gives an empty result
%  distance_power  real double scalar: weights are divided by dist^power,
%           dist = the length of the offset's voxel step (dx, dy, dz)
%  wk       N x K real single per-voxel weights of each offset. 'wk,tight':
%           a pair with a voxel outside the mask (or across an image face)
%           weighs 0; 'wk,leak': a pair with one voxel outside the mask
%           weighs the square of the other's mask value.
%  'pot'    the potential psi of the differences d (N x K x L single) in
%           one pass, with weights wg and wc (N x K single, the same for
%           every l): gw = wg .* psi'(d) (C' gw is the gradient), cw =
%           wc .* psi'(d) ./ d (the curvature weight, <= 1; 1 at d = 0;
%           wc may be [] when cw is not asked for), value = sum of
%           wg .* psi(d) (double). kind 1: t^2/2; 2 (Huber): t^2/2 for
%           |t| <= delta, else delta |t| - delta^2/2; 3 (hyperbola):
%           delta^2 (sqrt (1 + (t/delta)^2) - 1); delta > 0.
%  'grad'   the whole first-order penalty R(x) = sum wg .* psi(C x) of x
%           (N x L single) in one pass, without storing the differences:
%           g = C' (wg .* psi'(C x)), its gradient (N x L single); c =
%           |C|' (wc .* psi'(C x) ./ (C x)), the curvature weights taken
%           back (N x L single; [] when wc is []); value = R(x) (double).
%           The same numbers, bit for bit, as 'forw' (order 1, power 1),
%           'pot' and 'back' (power 1 for g, 2 for c) in turn.
%  'line'   the penalty along a line, for a line search, with no array in
%           between: d (N x K x L single) the differences of x, e those of
%           a direction, t a double scalar: value = sum wg .* psi(s),
%           slope = sum wg .* psi'(s) .* e, curv = sum wg .* psi'(s) ./ s
%           .* e.^2, s = d + t e (all double). The same numbers, bit for
%           bit, as 'pot' on d + single(t) * e (wc = wg) and the sums of
%           gw .* e and cw .* e.^2 in double.
%
%  Called with no arguments, prints the usage. A failure prints
%  "FAIL penaltydiff <line>: <reason>" (or the library's "FAIL regdiff ...")
%  on standard error and raises the error "penaltydiff".
%
%  Example:
%    nx = 8; ny = 6; x = single(rand(nx, ny));
%    off = int32([1 nx nx+1 nx-1]);              % the 8 neighbours in 2-D
%    d = penaltydiff('forw', x(:), off, 1, 1);   % 48 x 4
%    y = single(randn(size(d)));
%    xb = penaltydiff('back', y, off, 1, 1);     % 48 x 1
%    [y(:)' * d(:), xb' * x(:)]                  % equal: back is the transpose
%    wk = penaltydiff('wk,tight', ones(nx, ny, 'single'), off, 1, 1);
