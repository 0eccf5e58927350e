function more = nufft_threads_arg (n, d)
% The trailing arguments of the d-dimensional table interpolation plug-ins
% after 'order', as a cell to append to their calls. The plug-ins run one
% thread.
  more = {};
end
