function info = recon_done (info)
% The record as the caller receives it: the run's private fields removed.
  if isempty (info.stopped)
    info.stopped = 'niter';
  end
  info = rmfield (info, 'run_');
end
