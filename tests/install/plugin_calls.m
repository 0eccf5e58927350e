function r = plugin_calls (file)
  % One call of a plug-in of each family and a small OS-EM reconstruction,
  % on fixed inputs, for comparing the plug-ins of two builds: the same
  % sources and flags must give the same bits.
  %   plugin_calls (file)   saves the results in file
  %   plugin_calls ()       compares the results with those saved in the
  %                         file named by the environment's RESULTS
  n = 16;
  geom = geomtext ({'system 2', sprintf('nx %d', n), sprintf('ny %d', n), 'nb 20', 'na 12', ...
                    'orbit 180', 'orbit_start 0', 'pixel_size 1', 'ray_spacing 1', ...
                    'strip_width 1', 'tiny 0.01', 'support all'});
  x = single (reshape (mod (0:n*n-1, 7), n, n));
  G = sysmatop ('vlm:gensys', geom, 'row', uint8 ([]), int32 (0));
  r.sysmatop = sysmatop ('vlm:forw', G, int32 (2), x, int32 (0));

  K = 8; J = 4; L = 16;
  h = exp (-((0:J*L)' - J*L/2).^2 / (J*L));
  tm = [0.25; 3.5; 7.9];
  r.lut1d_forw = lut1d_forw (complex ((1:K)', -(1:K)'), h, int32 (J), int32 (L), tm);

  t = (0:7)' * 1e-3;
  zmap = complex (20 * ones (5, 1), 2*pi*(-2:2)');
  r.exactexp = exactexp (complex ((1:5)', 1), zmap.', complex (t.'));

  r.splcoef0 = splcoef0 (x, 3);

  hw = single (exp (-((0:7)' - 4).^2 / 4));
  r.lagadd1 = lagadd1 ('delaysum1,forw', hw, single ([0 2; 3 -1]), int32 (1), single ([1; 2]), int32 (16));

  [r.osem, err] = osem_small (3);
  assert (all (diff (err) < 0) && err(end) < 0.3, 'OS-EM does not converge: %s', mat2str (err', 4));

  if nargin > 0
    save ('-binary', file, 'r');
    return;
  end
  saved = load (getenv ('RESULTS'));
  for f = fieldnames (r)'
    assert (isequal (r.(f{1}), saved.r.(f{1})), '%s: not the same numbers in both builds', f{1});
  end
  printf ('the same numbers in both builds: %s\n', strjoin (fieldnames (r)', ', '));
end
