function w = recon_want_cost (opt, nout)
% Whether the cost per iteration is worked out: asked for ('cost') and seen
% by someone, the info output (nout > 1: the caller's nargout), the progress
% line or the callback.
  w = logical (opt.cost(1)) && (nout > 1 || opt.verbose || ~isempty (opt.callback));
end
