classdef iroperator
% IROPERATOR  What the toolbox's linear operators share: A' and size (A).
%
%   B = A'
%   s = size (A),  [m, n] = size (A),  m = size (A, 1)
%
% irsystem, irprojector, irnufft1 and irnufft2 are iroperator objects: A'
% is the adjoint (it swaps the roles of A * x and A' * y) and size gives
% [rows, columns] of the matrix the operator stands for, swapped for A'.
% Not used on its own.
%
% Example:
%   A = irnufft1 (pi * (2 * rand (5, 1) - 1), 8);
%   size (A)
%   size (A')
%
% See also: irsystem, irprojector, irnufft1, irnufft2

  properties (Access = protected)
    adjoint = false;  % the adjoint A' instead of A
  end

  methods
    function A = ctranspose (A)
      A.adjoint = ~A.adjoint;
    end

    function varargout = size (A, dim)
      s = dims (A);
      if A.adjoint
        s = fliplr (s);
      end
      if nargin > 1
        s = s(dim);
      end
      if nargout <= 1
        varargout = {s};
      else
        varargout = num2cell (s);
      end
    end
  end

  methods (Access = protected)
    function s = dims (A)
      % [rows, columns] of the operator itself; every operator defines it.
      s = [0 0];
    end
  end
end
