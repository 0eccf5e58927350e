function T = nufft_toeplitz (om, N, w, threads)
% The normal operator x -> E' diag (w) E x of the 2-D non-uniform DFT E at
% frequencies om (M-by-2) for N1-by-N2 images, as a function handle. E'WE
% is a convolution, (E'WE x)(n) = sum over n' of k(n - n') x(n') with
% k(d) = sum over m of w(m) exp(i om(m,:) d), so it is applied as a
% circular convolution on a grid of twice the image size: one FFT pair per
% image. k is computed once, by the adjoint of an accurate non-uniform FFT
% (J = 8, twice oversampled: relative error about 1e-7) for the image
% indices d = -N .. N-1.
  B = irnufft2 (om, 2 * N, 4 * N, 8, 'threads', threads);
  k = B' * w;                      % k(i1, i2) for d = i - 1 - N
  % For real w, k(-d) = conj (k(d)); enforcing it on the computed values
  % keeps the operator self-adjoint. d = -N is never needed and has no mirror: dropped.
  k(1, :) = 0;
  k(:, 1) = 0;
  if isreal (w)
    m = k;
    m(2:end, 2:end) = conj (k(end:-1:2, end:-1:2));
    k = (k + m) / 2;
  end
  C = circshift (k, -N);           % C(mod (d, 2N) + 1) = k(d)
  % The FFT pair runs in single precision: its rounding (about 1e-7
  % relative) stays below the transform's own error (1e-5) and the pair
  % costs about half of a double one.
  % Stored transposed: every FFT of the pair runs along columns (the
  % interpreter's FFT along rows is several times slower), with the
  % spectrum's rows and columns swapped in between.
  Khat = single (real (fft2 (C))).';  % real: the kernel is Hermitian
  T = @(x) apply (Khat, N, x);
end

function z = apply (Khat, N, x)
  sz = size (x);
  if ~((isnumeric (x) || islogical (x)) && numel (sz) <= 3 && sz(1) == N(1) && sz(2) == N(2))
    error ('irplug:badSize', 'irnufft2: the normal operator takes N1-by-N2 images (%dx%d), got %s', N(1), N(2), dims_text (x));
  end
  k = size (x, 3);
  z = complex (zeros (N(1), N(2), k));
  for j = 1:k
    % zero-padded 2-D FFT (the padded columns skipped in the first pass),
    % product, inverse FFT of the rows kept
    % (one operation per statement: nested, the interpreter copies grids)
    X = single (x(:, :, j));
    X = fft (X, 2 * N(1), 1);
    X = X.';
    X = fft (X, 2 * N(2), 1);
    X = X .* Khat;
    X = ifft (X, [], 1);
    X = X(1:N(2), :);
    X = X.';
    X = ifft (X, [], 1);
    z(:, :, j) = X(1:N(1), :);
  end
end
