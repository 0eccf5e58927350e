classdef irnufft2 < iroperator
% IRNUFFT2  Two-dimensional non-uniform FFT as an operator: A * x, A' * y.
%
%   A = irnufft2 (om, N)
%   A = irnufft2 (om, N, K, J)
%   A = irnufft2 (..., 'threads', n)
%   T = normal (A, w)
%
% Approximates the non-uniform discrete Fourier transform
%   y(m) = sum over n1, n2 of x(n1, n2) exp(-i (om(m,1) n1 + om(m,2) n2))
% for sample indices n = -floor(N/2) .. N-1-floor(N/2) in each dimension
% (element x(i1, i2) stands for n1 = i1-1-floor(N1/2), n2 = i2-1-floor(N2/2)):
% the image is scaled, zero-padded to a K1-by-K2 grid and transformed with
% fft2, then a Kaiser-Bessel kernel of J neighbours per dimension, read from
% a finely sampled table with linear interpolation (lut2d_forw),
% interpolates the grid to the frequencies. A' is the exact adjoint
% (lut2d_adj, then ifft2).
%
% Accuracy: the relative error against the exact sum is about 1e-5 with
% the defaults K = 2*N, J = 6 (measured 4e-6 to 7e-6 for random images and
% frequencies; A.accuracy, the expected error from the kernel's aliasing,
% says 2e-5 to 3e-5). It grows quickly as K approaches N or J falls: K = 1.5*N
% with J = 6 gives about 5e-5, K = 2*N with J = 4 about 6e-4. Parameters
% whose expected error is above 1e-2 (for example K = N) are refused.
%
% Inputs:
%   om  double M-by-2, frequencies in radians per sample (periodic, usually
%       in [-pi, pi)); magnitudes below 2*pi*1e9/K
%   N   1 or 2 whole numbers: image size N1-by-N2 (a scalar means N-by-N)
%   K   1 or 2 whole numbers >= N: oversampled grid; default 2*N ([] too)
%   J   1 or 2 whole numbers <= K: neighbours per dimension; default 6
%   'threads', n  threads of the interpolation, default all cores (at most
%       the core count); the results are the same bits for any n
%
% Operations (the result is always double complex):
%   y = A * x    x is N1-by-N2, N1-by-N2-by-k or (N1*N2)-by-k, real or
%                complex, any full numeric class; y is M-by-k (k = 0 too)
%   x = A' * y   y is M-by-k; x is N1-by-N2 (k = 1) or N1-by-N2-by-k
%   size (A)     [M, N1*N2]
%   T = normal (A, w)  a function handle: T (x) is A' * (w .* (A * x)) for
%                an N1-by-N2 image or N1-by-N2-by-k stack x, applied as one
%                convolution (an FFT pair on a 2*N1-by-2*N2 grid with a
%                kernel computed once); w is M-by-1 real (density compensation),
%                default all 1. It is exact for the exact sum above, so it
%                differs from A' * (w .* (A * x)) by A's own error (about
%                1e-5) and from the exact normal operator by about 1e-6 (its FFT
%                pair runs in single precision).
%
% Properties: N, K, J, L, om, h1, h2, scale, accuracy (the expected relative
% error), threads.
%
% Errors (identifier irplug:*): badSize, badClass, badValue (frequencies
% beyond the grid's range), badOption, lowAccuracy (K, J too small).
%
% Example:
%   N = 32;  M = 500;
%   om = pi * (2 * rand (M, 2) - 1);
%   A = irnufft2 (om, N);
%   x = zeros (N);  x(10:20, 12:24) = 1;
%   y = A * x;                              % M x 1
%   [n1, n2] = ndgrid (-N/2:N/2-1);
%   y0 = exp (-1i * (om(:,1) * n1(:).' + om(:,2) * n2(:).')) * x(:);
%   fprintf ('relative error %.1e\n', norm (y - y0) / norm (y0));
%   b = A' * y;                             % N x N
%   T = normal (A);                         % A'A as one convolution
%   fprintf ('normal operator: %.1e\n', norm (T (x) - A' * (A * x), 'fro') / norm (b, 'fro'));
%
% See also: irnufft1, ircg, lut2d_forw, lut2d_adj, irexactexp

  properties (SetAccess = private)
    N = [0 0];        % image size
    K = [0 0];        % grid size
    J = [0 0];        % neighbours per dimension
    L = 0;            % table entries per grid unit
    om = zeros (0, 2);% frequencies, radians
    h1 = [];          % Kaiser-Bessel tables of the two dimensions
    h2 = [];
    scale = [];       % N1-by-N2 scaling factors applied to the image
    accuracy = 0;     % expected relative error of A * x and A' * y
    threads = 1;      % threads of the interpolation
  end
  properties (Access = private)
    tm = [];          % frequencies in grid units
    idx1 = [];        % grid rows and columns of the image samples
    idx2 = [];
  end

  methods
    function A = irnufft2 (varargin)
      p = nufft_setup (2, 'irnufft2', varargin);
      A.N = p.N;  A.K = p.K;  A.J = p.J;  A.L = p.L;  A.om = p.om;  A.tm = p.tm;
      A.h1 = p.h{1};  A.h2 = p.h{2};
      A.scale = p.s{1} * p.s{2}.';
      A.idx1 = p.idx{1};  A.idx2 = p.idx{2};
      A.accuracy = p.err;  A.threads = p.threads;
    end

    function y = mtimes (A, x)
      check_mtimes (A, x, 'irnufft2');
      if issparse (x)
        error ('irplug:badClass', 'irnufft2: the operand must be a full array, got a sparse one; use full (x)');
      end
      J = int32 (A.J);  L = int32 ([A.L A.L]);  order = int32 (1);
      more = nufft_threads_arg (A.threads, size (A.om, 1));
      M = size (A.om, 1);
      if ~A.adjoint
        sz = size (x);
        if numel (sz) <= 3 && sz(1) == A.N(1) && sz(2) == A.N(2)
          k = prod (sz(3:end));
        elseif numel (sz) == 2 && sz(1) == prod (A.N)
          k = sz(2);
        else
          error ('irplug:badSize', 'irnufft2: x must be an N1-by-N2 image (%dx%d), got %s', A.N(1), A.N(2), dims_text (x));
        end
        if k == 0
          y = complex (zeros (M, 0));
          return;
        end
        x = reshape (double (x), A.N(1), A.N(2), k);
        % the zero-padded fft2 as two passes along columns: the first over
        % the image's columns only, the second over the transposed result
        c = zeros (A.K(1), A.N(2), k);
        c(A.idx1, :, :) = x .* repmat (A.scale, [1 1 k]);
        c = fft (c);
        c = pages_t (c);
        g = zeros (A.K(2), A.K(1), k);
        g(A.idx2, :, :) = c;
        g = fft (g);
        g = pages_t (g);
        y = lut2d_forw (complex (g), A.h1, A.h2, J, L, A.tm, order, more{:});
        y = reshape (y, [], k);
      else
        if ~(ndims (x) == 2 && size (x, 1) == M)
          error ('irplug:badSize', 'irnufft2: y must be M-by-k with M = %d frequencies, got %s', M, dims_text (x));
        end
        k = size (x, 2);
        if k == 0
          y = complex (zeros (A.N(1), A.N(2), 0));
          return;
        end
        g = lut2d_adj (complex (double (x)), A.h1, A.h2, J, L, A.tm, int32 (A.K), order, more{:});
        % ifft2 as two passes along columns, keeping only the image's rows
        g = reshape (g, A.K(1), A.K(2), k);
        g = ifft (g);
        g = g(A.idx1, :, :);
        g = pages_t (g);
        g = ifft (g);
        g = g(A.idx2, :, :);
        g = pages_t (g) * prod (A.K);
        y = g .* repmat (A.scale, [1 1 k]);
      end
    end

    function T = normal (A, w)
      % T = normal (A) or normal (A, w): a function handle z = T (x) that
      % applies A' * diag (w) * A (w: M weights, default all 1) to an
      % N1-by-N2 image or an N1-by-N2-by-k stack through a Toeplitz
      % embedding. The convolution kernel is computed once, with an
      % accurate adjoint transform on an image grid twice as large.
      if A.adjoint
        error ('irplug:noNormal', 'irnufft2: normal (A'') is not defined; the normal operator is that of A: normal (A, w)');
      end
      M = size (A.om, 1);
      if nargin < 2 || isempty (w)
        w = ones (M, 1);
      end
      if ~(isnumeric (w) && isreal (w) && ~issparse (w) && numel (w) == M && all (isfinite (w(:))))
        error ('irplug:badSize', 'irnufft2: normal (A, w) needs w with M = %d real, finite weights, got %s', M, describe (w));
      end
      T = nufft_toeplitz (A.om, A.N, double (w(:)), A.threads);
    end

    function disp (A)
      fprintf ('  irnufft2: %dx%d image -> %d frequencies, grid %dx%d, J = %d %d, relative error about %.1g\n', ...
               A.N(1), A.N(2), size (A.om, 1), A.K(1), A.K(2), A.J(1), A.J(2), A.accuracy);
    end
  end

  methods (Access = protected)
    function s = dims (A)
      s = [size(A.om, 1), prod(A.N)];
    end
  end
end

function t = pages_t (g)
% Transpose of every page (the interpreter's transpose is faster than a
% general permute).
  if size (g, 3) == 1
    t = g.';
  else
    t = zeros (size (g, 2), size (g, 1), size (g, 3));
    for j = 1:size (g, 3)
      t(:, :, j) = g(:, :, j).';
    end
  end
end
