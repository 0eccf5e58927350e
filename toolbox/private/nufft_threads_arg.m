function more = nufft_threads_arg (n, M)
% The trailing arguments of the table interpolation plug-ins after
% 'order', as a cell to append to their calls: flips left at its default
% ([]) and the thread count, at most one thread per sample (more would
% only be lowered by the plug-in with a warning). One thread: no extra
% arguments.
  n = min (n, max (1, M));
  if n <= 1
    more = {};
  else
    more = {[], int32(n)};
  end
end
