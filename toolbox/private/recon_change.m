function c = recon_change (x_new, x_old)
% ||x_new - x_old|| / ||x_new|| over all elements (0 when both are zero).
% The squared norms are inner products (one pass each, no scaling; images
% are far from the range where the squares could overflow).
  d = double (x_new(:)) - double (x_old(:));
  v = double (x_new(:));
  n = sqrt (v' * v);
  c = sqrt (d' * d);
  if n > 0
    c = c / n;
  end
end
