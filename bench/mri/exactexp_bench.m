function exactexp_bench (repeats)
  % EXACTEXP_BENCH  Times exactexp against the one-liner exp(-(v.'*u))*x.
  %
  %  N = M = 2048, D = 1, L = 1 and L = 8, double and single, both ways in the
  %  same run and on the same data, alternating so that a change of machine
  %  load hits both. Prints ns per term (one term = one (l, m, n) triple) as
  %  the median over the repeats of the wall clock and of the process CPU
  %  time, and the largest difference between the two results relative to
  %  the largest output value. Run on one thread:
  %
  %    OPENBLAS_NUM_THREADS=1 OMP_NUM_THREADS=1 octave-cli --norc -q --eval \
  %      "addpath('build/mex', 'bench/mri'); exactexp_bench(5)"
  %
  %  Data as in a field-map model: u = R2* + i 2 pi df with df within
  %  +-250 Hz, v = sample times within 25 ms, x random.
  if nargin < 1, repeats = 5; end
  N = 2048; M = 2048;
  rand ('seed', 7); randn ('seed', 7);
  u = complex (20 + 10*rand (1, N), 2*pi*500*(rand (1, N) - 0.5));
  v = complex (25e-3 * (0:M-1) / M, zeros (1, M));
  printf ('exactexp vs exp(-(v.''*u))*x, N = M = 2048, D = 1, median of %d repeats\n', repeats);
  printf ('%-6s %3s  %21s  %21s  %15s  %8s\n', 'class', 'L', 'exactexp wall / cpu', ...
          'one-liner wall / cpu', 'speedup wall/cpu', 'rel diff');
  for L = [1 8]
    x = complex (randn (N, L), randn (N, L));
    for cls = {'double', 'single'}
      c = cls{1};
      xc = to_class (x, c); uc = to_class (u, c); vc = to_class (v, c);
      t = zeros (repeats, 4);
      for r = 1:repeats
        [t(r,1), t(r,2), y] = timed (@() exactexp (xc, uc, vc));
        [t(r,3), t(r,4), ref] = timed (@() exp (-(vc.' * uc)) * xc);
      end
      ns = median (t, 1) / (L * M * N) * 1e9;
      rel = double (max (abs (y(:) - ref(:)))) / double (max (abs (ref(:))));
      printf ('%-6s %3d  %8.2f / %8.2f ns  %8.2f / %8.2f ns  %6.2fx / %5.2fx  %8.1e\n', c, L, ns, ...
              ns(3) / ns(1), ns(4) / ns(2), rel);
    end
  end
end

function z = to_class (z, c)
  % complex () keeps the class conversion from narrowing to real
  z = complex (cast (real (z), c), cast (imag (z), c));
end

function [wall, cpu, out] = timed (f)
  c0 = cputime (); t0 = tic ();
  out = f ();
  wall = toc (t0); cpu = cputime () - c0;
end
