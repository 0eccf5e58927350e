function check_block (k, n, na, nested, who)
% Block k of n (counted from 1) of an operator with na angles.
  if ~(isnumeric (n) && isscalar (n) && n == round (n) && n >= 1 && n <= na)
    error ('irplug:badOption', '%s: block count n must be a whole number from 1 to na = %d', who, na);
  end
  if ~(isnumeric (k) && isscalar (k) && k == round (k) && k >= 1 && k <= n)
    error ('irplug:badOption', '%s: block k must be a whole number from 1 to n = %d', who, n);
  end
  if nested
    error ('irplug:badOption', '%s: blocks are taken of the whole operator, not of a block or of G.^2', who);
  end
end
