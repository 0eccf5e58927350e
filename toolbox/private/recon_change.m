function c = recon_change (x_new, x_old)
% ||x_new - x_old|| / ||x_new|| over all elements (0 when both are zero).
  d = norm (double (x_new(:)) - double (x_old(:)));
  n = norm (double (x_new(:)));
  if n > 0
    c = d / n;
  else
    c = d;
  end
end
