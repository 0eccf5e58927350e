% spiralvd in Octave: the design re-evaluated in plain code, the physical
% limits, the stopping rules and the exact messages of refused calls.

%!function g = design (S, Gmax, Tg, Td, N, fov, krmax, ngmax)
%!  gam = 4258;
%!  r = 0; rd = 0; th = 0; thd = 0; kprev = 0; g = zeros (0, 1);
%!  while r < krmax && numel (g) < fix (ngmax)
%!    p = 0:numel (fov) - 1;
%!    F = sum (fov(:).' .* r.^p);
%!    dF = sum (p(2:end) .* fov(2:end)(:).' .* r.^(p(2:end) - 1));
%!    G = min (Gmax, 1 / gam / F / Td);
%!    A = 6.283184 * F / fix (N); q = dF / F;
%!    vmax = gam * G / sqrt (1 + (A * r)^2);
%!    if rd > vmax
%!      rdd = (vmax - rd) / Tg;
%!    else
%!      a = 1 + A^2 * r^2;
%!      b = 2 * A^2 * r * rd^2 + 2 * A^2 * q * r^2 * rd^2;
%!      c = (A^2 * r * rd^2)^2 + 4 * A^2 * rd^4 + (A * q * r * rd^2)^2 + 4 * A^2 * q * r * rd^4 - (gam * S)^2;
%!      disc = b^2 - 4 * a * c;
%!      rdd = -b / (2 * a) + (disc >= 0) * sqrt (max (disc, 0)) / (2 * a);
%!    end
%!    thd += Tg * (A * q * rd^2 + A * rdd);
%!    th += Tg * thd;
%!    rd += Tg * rdd;
%!    r += Tg * rd;
%!    k = r * exp (1i * th);
%!    g(end + 1, 1) = (k - kprev) / (gam * Tg);
%!    kprev = k;
%!  end

%!test  # against the plain design: uniform, falling and bandwidth-limited fov
%! for c = {{15000, 4, 4e-6, 4e-6, 16, 24, 5, 2000}, ...
%!          {15000, 4, 4e-6, 4e-6, 24, [30 -4 0.2], 6, 2000}, ...
%!          {15000, 4, 4e-6, 16e-6, 8.7, [24; 1], 4, 2000}}
%!   g = spiralvd (c{1}{:});
%!   want = design (c{1}{:});
%!   assert (size (g), size (want));
%!   assert (numel (g) > 1000);
%!   assert (g, want, 1e-9 * max (abs (want)));
%! end

%!test  # physical limits of a full design
%! S = 15000; Gmax = 4; Tg = 4e-6; Td = 4e-6; fov = [30 -4 0.2]; krmax = 6;
%! g = spiralvd (S, Gmax, Tg, Td, 24, fov, krmax, 1e5);
%! k = cumsum (g) * 4258 * Tg;
%! r = abs (k);
%! F = polyval (fliplr (fov), r);
%! limit = min (Gmax, 1 ./ (4258 * F * Td));
%! assert (all (abs (g) <= limit + 1.01 * S * Tg));
%! assert (max (abs (g) ./ limit) > 0.99);
%! slew = abs (diff ([0; g])) / Tg;   % overshoots a little at the very start
%! assert (all (slew(1:50) <= 1.1 * S) && all (slew(51:end) <= 1.01 * S));
%! assert (abs (g(1)), S * Tg, 1e-12 * S * Tg);   % first acceleration gamma S
%! assert (r(end) >= krmax && r(end - 1) < krmax);

%!test  # stopping rules and an empty design
%! g = spiralvd (15000, 4, 4e-6, 4e-6, 16, 24, 5, 700.9);
%! assert (size (g), [700 1]);
%! g = spiralvd (15000, 4, 4e-6, 4e-6, 16, 24, 0, 700);
%! assert (size (g), [0 1]);
%! g = spiralvd (15000, 4, 4e-6, 4e-6, 16, 24, -2, 700);
%! assert (size (g), [0 1]);

%!function check_error (args, msg, nout)
%!  if nargin < 3, nout = 1; end
%!  try
%!    if nout == 1
%!      g = spiralvd (args{:});
%!    elseif nout == 0
%!      spiralvd (args{:});
%!    else
%!      [g, h] = spiralvd (args{:});
%!    end
%!    error ('spiralvd_test:noerror', 'no error, expected "%s"', msg);
%!  catch err
%!    assert (err.message, ['spiralvd: ' msg]);
%!  end

%!test  # refused calls
%! a = {15000, 4, 4e-6, 4e-6, 16, 24, 5, 700};
%! check_error (a(1:7), 'Incorrect Input Argument List');
%! check_error (a, 'Function has only one output', 0);
%! check_error (a, 'Function has only one output', 2);
%! bad = a; bad{5} = 0.5; check_error (bad, 'N must be a positive integer');
%! bad = a; bad{3} = 0; check_error (bad, 'Tg must be positive and finite');
%! bad = a; bad{4} = -1e-6; check_error (bad, 'Td must be positive and finite');
%! bad = a; bad{8} = Inf; check_error (bad, 'ngmax must be finite and below 2^31');
%! bad = a; bad{1} = single (15000); check_error (bad, 'S must be a double scalar');
%! msg = 'Waveform design failed (field of view not positive, or out of memory)';
%! bad = a; bad{6} = [24 -10]; check_error (bad, msg);
%! bad = a; bad{6} = []; check_error (bad, msg);
