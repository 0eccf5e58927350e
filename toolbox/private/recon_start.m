function x = recon_start (opt, op, who, default)
% The starting image: 'x0' when given (any shape with the image's number
% of elements, real), else default (a scalar or an image); zero outside
% the support. Returned in double, shaped op.ishape.
  x0 = opt.x0;
  if isempty (x0)
    x0 = default;
  end
  n = prod (op.ishape);
  if isscalar (x0)
    x = x0 * ones (op.ishape);
  elseif numel (x0) == n || numel (x0) == prod (op.ishape(1:2))
    if ~isreal (x0)
      error ('irplug:badValue', '%s: ''x0'' must be real, got %s', who, describe (x0));
    end
    x = double (x0);
    if numel (x0) ~= n
      x = repmat (reshape (x, op.ishape(1:2)), [1 1 op.ishape(3)]);
    end
    x = reshape (x, op.ishape);
  else
    error ('irplug:badSize', '%s: ''x0'' must be a %dx%d image (or %dx%dx%d), got %s', who, ...
           op.ishape(1), op.ishape(2), op.ishape(1), op.ishape(2), op.ishape(3), dims_text (x0));
  end
  x = bsxfun (@times, x, double (op.mask));
end
