classdef iroperator
% IROPERATOR  What the toolbox's linear operators share: A', size (A), no indexing.
%
%   B = A'
%   s = size (A),  [m, n] = size (A),  m = size (A, 1),  s = size (A, [1 2])
%
% irsystem, irprojector, irnufft1 and irnufft2 are iroperator objects: A'
% is the adjoint (it swaps the roles of A * x and A' * y) and size gives
% [rows, columns] of the matrix the operator stands for, swapped for A'; as
% for arrays, dimensions beyond 2 have size 1. An operator is not an array:
% A(i, j) and A{i} are refused (irplug:badIndex); sparse (A) gives the
% matrix of a stored operator, A * x applies any of them. Not used on its
% own.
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

    function varargout = size (A, varargin)
      s = dims (A);
      if A.adjoint
        s = fliplr (s);
      end
      if nargin > 1
        dim = [varargin{:}];
        if ~(isnumeric (dim) && isreal (dim) && ~isempty (dim) && all (dim == round (dim)) && all (dim >= 1))
          error ('irplug:badOption', '%s: size (A, dim) takes dimensions that are whole numbers from 1 up, got %s', ...
                 class (A), describe (dim));
        end
        s = [s, ones(1, max (dim) - 2)];
        s = s(dim);
      end
      if nargout <= 1
        varargout = {s};
      else
        s(end + 1:nargout) = 1;
        varargout = [num2cell(s(1:nargout - 1)), {prod(s(nargout:end))}];
      end
    end

    function varargout = subsref (A, s)
      % A.name and A.method (...) as usual; A(...) and A{...} are refused.
      if ~strcmp (s(1).type, '.')
        error ('irplug:badIndex', ['%s: operators cannot be indexed (A%s...%s): use sparse (A) for the matrix ' ...
               'of a stored operator, or A * x to apply it'], class (A), s(1).type(1), s(1).type(2));
      end
      [varargout{1:nargout}] = builtin ('subsref', A, s);
    end
  end

  methods (Access = protected)
    function s = dims (A)
      % [rows, columns] of the operator itself; every operator defines it.
      s = [0 0];
    end
  end
end
