function n = default_threads ()
% The number of processor cores, the default thread count of the operators.
  if exist ('OCTAVE_VERSION', 'builtin')
    n = nproc ();
  else
    n = feature ('numcores');
  end
  n = max (1, double (n));
end
