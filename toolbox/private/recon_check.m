function opt = recon_check (opt, who)
% Checks the options that recon_common adds, before any work.
  n = opt.niter;
  if ~(isnumeric (n) && isscalar (n) && isreal (n) && n == round (n) && n >= 0 && n < 2^31)
    error ('irplug:badOption', '%s: ''niter'' must be a whole number from 0 up, got %s', who, describe (n));
  end
  opt.niter = double (n);
  v = opt.verbose;
  if ~((islogical (v) || isnumeric (v)) && isscalar (v) && isreal (v) && ~isnan (v))
    error ('irplug:badOption', '%s: ''verbose'' must be true or false, got %s', who, describe (v));
  end
  opt.verbose = logical (v);
  if ~(isempty (opt.callback) || isa (opt.callback, 'function_handle'))
    error ('irplug:badOption', '%s: ''callback'' must be a function handle f (x, info) returning true to stop, got %s', ...
           who, describe (opt.callback));
  end
  if isfield (opt, 'tol')
    t = opt.tol;
    if ~(isnumeric (t) && isscalar (t) && isreal (t) && t >= 0)
      error ('irplug:badOption', '%s: ''tol'' must be a real scalar >= 0, got %s', who, describe (t));
    end
  end
  x0 = opt.x0;
  if ~isempty (x0) && ~((isnumeric (x0) || islogical (x0)) && all (isfinite (x0(:))))
    error ('irplug:badValue', '%s: ''x0'' must be a real or complex numeric image with finite values, got %s', ...
           who, describe (x0));
  end
end
