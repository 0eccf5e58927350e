function out = op_size (s, adjoint, nout, dim)
% size () of an operator of s = [rows, columns], transposed when adjoint:
% the outputs as a cell, one vector or one value per requested output.
  if adjoint
    s = fliplr (s);
  end
  if ~isempty (dim)
    s = s(dim);
  end
  if nout <= 1
    out = {s};
  else
    out = num2cell (s);
  end
end
