function n = check_threads (n, who)
% A thread count: a whole number from 1 to max_threads. A count above the
% number of cores is lowered to it, with a message, since more threads than
% cores only add the cost of starting them to every projection.
  max_threads = 1024;
  if ~(isnumeric (n) && isscalar (n) && isreal (n) && n == round (n) && n >= 1 && n <= max_threads)
    error ('irplug:badOption', '%s: ''threads'' must be a whole number from 1 to %d (this machine has %s), got %s', ...
           who, max_threads, cores_text (), value_text (n));
  end
  n = double (n);
  cores = default_threads ();
  if n > cores
    warning ('irplug:threadsCapped', '%s: ''threads'', %d lowered to %d, the number of cores of this machine', ...
             who, n, cores);
    n = cores;
  end
end

function s = cores_text ()
  c = default_threads ();
  if c == 1
    s = '1 core';
  else
    s = sprintf ('%d cores', c);
  end
end
