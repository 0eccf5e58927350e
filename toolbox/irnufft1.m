classdef irnufft1 < iroperator
% IRNUFFT1  One-dimensional non-uniform FFT as an operator: A * x, A' * y.
%
%   A = irnufft1 (om, N)
%   A = irnufft1 (om, N, K, J)
%   A = irnufft1 (..., 'threads', n)
%
% Approximates y(m) = sum over n of x(n) exp(-i om(m) n) for the sample
% indices n = -floor(N/2) .. N-1-floor(N/2) (x(i) stands for
% n = i-1-floor(N/2)): the signal is scaled, zero-padded to K points and
% transformed with fft, then a Kaiser-Bessel kernel of J neighbours, read
% from a finely sampled table with linear interpolation (lut1d_forw),
% interpolates the grid to the frequencies. A' is the exact adjoint
% (lut1d_adj, then ifft).
%
% Accuracy: the relative error against the exact sum is about 5e-6 with the
% defaults K = 2*N, J = 6 (A.accuracy, the expected error from the kernel's
% aliasing, says 1.2e-5); K = 1.5*N with J = 6 gives about 5e-5, K = 2*N
% with J = 4 about 5e-4. Parameters whose expected error is above 1e-2 (for
% example K = N) are refused.
%
% Inputs:
%   om  double M-by-1, frequencies in radians per sample; magnitudes below
%       2*pi*1e9/K
%   N   whole number: signal length
%   K   whole number >= N: oversampled grid; default 2*N ([] too)
%   J   whole number <= K: neighbours; default 6
%   'threads', n  threads of the interpolation, default all cores (at most
%       the core count); the results are the same bits for any n
%
% Operations (the result is always double complex):
%   y = A * x    x is N-by-k, real or complex, any full numeric class; y is
%                M-by-k (k = 0 too)
%   x = A' * y   y is M-by-k; x is N-by-k
%   size (A)     [M, N]
%
% Properties: N, K, J, L, om, h, scale, accuracy, threads.
%
% Errors (identifier irplug:*): badSize, badClass, badValue (frequencies
% beyond the grid's range), badOption, lowAccuracy (K, J too small).
%
% Example:
%   N = 64;  om = pi * (2 * rand (200, 1) - 1);
%   A = irnufft1 (om, N);
%   x = cos (2 * pi * (0:N-1)' / 16);
%   y = A * x;
%   y0 = exp (-1i * om * ((0:N-1) - N/2)) * x;
%   fprintf ('relative error %.1e\n', norm (y - y0) / norm (y0));
%
% See also: irnufft2, lut1d_forw, lut1d_adj

  properties (SetAccess = private)
    N = 0;            % signal length
    K = 0;            % grid size
    J = 0;            % neighbours
    L = 0;            % table entries per grid unit
    om = zeros (0, 1);% frequencies, radians
    h = [];           % Kaiser-Bessel table
    scale = [];       % N-by-1 scaling factors applied to the signal
    accuracy = 0;     % expected relative error of A * x and A' * y
    threads = 1;      % threads of the interpolation
  end
  properties (Access = private)
    tm = [];          % frequencies in grid units
    idx = [];         % grid points of the samples
  end

  methods
    function A = irnufft1 (varargin)
      p = nufft_setup (1, 'irnufft1', varargin);
      A.N = p.N;  A.K = p.K;  A.J = p.J;  A.L = p.L;  A.om = p.om;  A.tm = p.tm;
      A.h = p.h{1};  A.scale = p.s{1};  A.idx = p.idx{1};
      A.accuracy = p.err;  A.threads = p.threads;
    end

    function y = mtimes (A, x)
      check_mtimes (A, x, 'irnufft1');
      if issparse (x)
        error ('irplug:badClass', 'irnufft1: the operand must be a full array, got a sparse one; use full (x)');
      end
      J = int32 (A.J);  L = int32 (A.L);  order = int32 (1);
      more = nufft_threads_arg (A.threads, numel (A.om));
      if ~A.adjoint
        if ~(ndims (x) == 2 && size (x, 1) == A.N)
          error ('irplug:badSize', 'irnufft1: x must be N-by-k with N = %d, got %s', A.N, dims_text (x));
        end
        k = size (x, 2);
        if k == 0
          y = complex (zeros (numel (A.om), 0));
          return;
        end
        g = zeros (A.K, k);
        g(A.idx, :) = double (x) .* repmat (A.scale, 1, k);
        y = lut1d_forw (complex (fft (g)), A.h, J, L, A.tm, order, more{:});
      else
        if ~(ndims (x) == 2 && size (x, 1) == numel (A.om))
          error ('irplug:badSize', 'irnufft1: y must be M-by-k with M = %d frequencies, got %s', numel (A.om), dims_text (x));
        end
        k = size (x, 2);
        if k == 0
          y = complex (zeros (A.N, 0));
          return;
        end
        g = lut1d_adj (complex (double (x)), A.h, J, L, A.tm, int32 (A.K), order, more{:});
        g = ifft (g) * A.K;
        y = g(A.idx, :) .* repmat (A.scale, 1, k);
      end
    end

    function disp (A)
      fprintf ('  irnufft1: %d samples -> %d frequencies, grid %d, J = %d, relative error about %.1g\n', ...
               A.N, numel (A.om), A.K, A.J, A.accuracy);
    end
  end

  methods (Access = protected)
    function s = dims (A)
      s = [numel(A.om), A.N];
    end
  end
end
