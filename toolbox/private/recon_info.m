function info = recon_info (who, opt)
% The record of a reconstruction run: one entry per finished iteration of
% the cost, the relative change of the image and the seconds since the
% start, with the options that recon_step needs while the run lasts
% (recon_done removes those).
  info = struct ('method', who, 'niter', 0, 'cost', zeros (0, 1), 'change', zeros (0, 1), ...
                 'seconds', zeros (0, 1), 'stopped', '');
  info.run_ = struct ('t0', tic (), 'verbose', opt.verbose, 'callback', opt.callback);
end
