function more = nufft_threads_arg (n, M)
% The trailing arguments of the table interpolation plug-ins after
% 'order', as a cell to append to their calls. The plug-ins run one
% thread for now: no extra arguments.
  more = {};
end
