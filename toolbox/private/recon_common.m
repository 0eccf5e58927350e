function opt = recon_common (opt)
% The options every reconstruction function takes, added to the method's
% own defaults in opt (a struct): 'niter' iterations, 'x0' the starting
% image ([] for the method's own start), 'verbose' one progress line per
% iteration, 'callback' a function called as stop = f (x, info) after every
% iteration (returning true ends the run).
  opt.niter = 10;
  opt.x0 = [];
  opt.verbose = false;
  opt.callback = [];
end
