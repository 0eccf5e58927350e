classdef irnufft2 < iroperator
% IRNUFFT2  Two-dimensional non-uniform FFT as an operator: A * x, A' * y.
%
%   A = irnufft2 (om, N)
%   A = irnufft2 (om, N, K, J)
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
% Inputs:
%   om  double M-by-2, frequencies in radians per sample (periodic, usually
%       in [-pi, pi))
%   N   1 or 2 whole numbers: image size N1-by-N2 (a scalar means N-by-N)
%   K   1 or 2 whole numbers >= N: oversampled grid; default 2*N ([] too)
%   J   1 or 2 whole numbers <= K: neighbours per dimension; default 6
%
% Operations (the result is always double complex):
%   y = A * x    x is N1-by-N2, N1-by-N2-by-k or (N1*N2)-by-k, real or
%                complex, any numeric class; y is M-by-k
%   x = A' * y   y is M-by-k; x is N1-by-N2 (k = 1) or N1-by-N2-by-k
%   size (A)     [M, N1*N2]
%
% Errors (identifier irplug:*): badSize, badClass.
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
%
% See also: irnufft1, lut2d_forw, lut2d_adj, irexactexp

  properties (SetAccess = private)
    N = [0 0];        % image size
    K = [0 0];        % grid size
    J = [0 0];        % neighbours per dimension
    L = 0;            % table entries per grid unit
    om = zeros (0, 2);% frequencies, radians
    h1 = [];          % Kaiser-Bessel tables of the two dimensions
    h2 = [];
    scale = [];       % N1-by-N2 scaling factors applied to the image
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
    end

    function y = mtimes (A, x)
      check_mtimes (A, x, 'irnufft2');
      J = int32 (A.J);  L = int32 ([A.L A.L]);  order = int32 (1);
      if ~A.adjoint
        sz = size (x);
        if numel (sz) <= 3 && sz(1) == A.N(1) && sz(2) == A.N(2)
          k = prod (sz(3:end));
        elseif numel (sz) == 2 && sz(1) == prod (A.N)
          k = sz(2);
        else
          error ('irplug:badSize', 'irnufft2: x must be an N1-by-N2 image (%dx%d), got %s', A.N(1), A.N(2), dims_text (x));
        end
        x = reshape (double (x), A.N(1), A.N(2), k);
        g = zeros (A.K(1), A.K(2), k);
        g(A.idx1, A.idx2, :) = x .* repmat (A.scale, [1 1 k]);
        y = lut2d_forw (complex (fft2 (g)), A.h1, A.h2, J, L, A.tm, order);
        y = reshape (y, [], k);
      else
        if ~(ndims (x) == 2 && size (x, 1) == size (A.om, 1))
          error ('irplug:badSize', 'irnufft2: y must be M-by-k with M = %d frequencies, got %s', size (A.om, 1), dims_text (x));
        end
        k = size (x, 2);
        g = lut2d_adj (complex (double (x)), A.h1, A.h2, J, L, A.tm, int32 (A.K), order);
        g = ifft2 (reshape (g, A.K(1), A.K(2), k)) * prod (A.K);
        y = g(A.idx1, A.idx2, :) .* repmat (A.scale, [1 1 k]);
      end
    end

    function disp (A)
      fprintf ('  irnufft2: %dx%d image -> %d frequencies, grid %dx%d, J = %d %d\n', ...
               A.N(1), A.N(2), size (A.om, 1), A.K(1), A.K(2), A.J(1), A.J(2));
    end
  end

  methods (Access = protected)
    function s = dims (A)
      s = [size(A.om, 1), prod(A.N)];
    end
  end
end
