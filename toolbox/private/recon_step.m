function [info, stop] = recon_step (info, x, cost, change, tol)
% Records one finished iteration (cost: the objective, NaN where the method
% has none; change: ||x_new - x_old|| / ||x_new||), prints its progress line
% when verbose, and calls the callback. stop is true when the callback
% asked to end the run, or when change is below tol (when given).
% info.stopped says which.
  k = info.niter + 1;
  info.niter = k;
  info.cost(k, 1) = double (cost);
  info.change(k, 1) = double (change);
  info.seconds(k, 1) = toc (info.run_.t0);
  if info.run_.verbose
    fprintf ('%s: iteration %d, cost %.7g, change %.3g, %.3f s\n', info.method, k, cost, change, info.seconds(k));
  end
  stop = false;
  f = info.run_.callback;
  if ~isempty (f)
    shown = rmfield (info, 'run_');
    answer = f (x, shown);
    stop = ~isempty (answer) && logical (answer(1));
    if stop
      info.stopped = 'callback';
    end
  end
  if ~stop && nargin > 4 && change < tol
    info.stopped = 'tol';
    stop = true;
  end
end
