function x = recon_output (x, op)
% The image in the caller's shape: nx-by-ny(-by-L) for data given as
% sinograms, (nx*ny)-by-L for data given as columns, n-by-L for a matrix.
  L = op.ishape(3);
  if op.columns || op.ishape(2) == 1
    x = reshape (x, [], L);
  else
    x = reshape (x, op.ishape);
  end
end
