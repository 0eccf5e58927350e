function lut_rows (repeats, best, row)
  % Rows of the side-by-side table for the table interpolation alone, as the
  % 2-D non-uniform FFT of a 256 x 256 image uses it: 103,168 radial samples
  % (256 per spoke, 403 spokes) on a 512 x 512 grid, J = 6, L = 1024, linear
  % table lookup. Each 2-thread row has the 1-thread call as its anchor, so
  % its ratio is the gain of the second thread. best and row are the timing
  % and printing functions of side_by_side.
  K = 512; J = 6; L = 1024; ns = 256; nspoke = 403;
  r = ((0:ns-1)' - ns/2) / ns;
  ang = pi * (0:nspoke-1) / nspoke;
  tm = K * [reshape(r * cos(ang), [], 1), reshape(r * sin(ang), [], 1)];
  u = (-J*L/2:J*L/2)' / L;
  h = exp (-u.^2 / (J / (sqrt (2) * pi)));
  randn ('seed', 2);
  ck = complex (randn (K), randn (K));
  f = complex (randn (rows (tm), 1), randn (rows (tm), 1));
  Jv = int32 ([J J]); Lv = int32 ([L L]); Kv = int32 ([K K]); o = int32 (1);
  tf1 = best (@() lut2d_forw (ck, h, h, Jv, Lv, tm, o, [], 1), repeats);
  tf2 = best (@() lut2d_forw (ck, h, h, Jv, Lv, tm, o, [], 2), repeats);
  ta1 = best (@() lut2d_adj (f, h, h, Jv, Lv, tm, Kv, o, [], 1), repeats);
  ta2 = best (@() lut2d_adj (f, h, h, Jv, Lv, tm, Kv, o, [], 2), repeats);
  row ('lut2d_forw, 1 thread', tf1, 'lut2d_forw, 1 thread', tf1);
  row ('lut2d_forw, 2 threads', tf2, 'lut2d_forw, 1 thread', tf1);
  row ('lut2d_adj, 1 thread', ta1, 'lut2d_adj, 1 thread', ta1);
  row ('lut2d_adj, 2 threads', ta2, 'lut2d_adj, 1 thread', ta1);
end
