% The reconstruction demo at small sizes: the calls it makes must keep
% working, and every method must bring the error against the phantom down.

%!shared demo_dir
%! demo_dir = getenv ('DEMO_DIR');
%! if isempty (demo_dir)
%!   demo_dir = fullfile (pwd (), '..', 'demo');
%! end
%! addpath (demo_dir);

%!function check_table (out, name, niter)
%!  % The table: its title, a header, then one row per iteration from 0.
%!  assert (! isempty (strfind (out, name)), name);
%!  rows = regexp (out, ['\n  ' name '\n +iteration +error +seconds\n((?: +\d+ +[\d.]+ +[\d.]+\n)+)'], 'tokens', 'once');
%!  assert (! isempty (rows), out);
%!  assert (numel (strsplit (strtrim (rows{1}), "\n")), niter + 1);

%!test  # NUFFT of the MRI part against the exact sum, and its adjoint
%! randn ('state', 3);
%! N = 16; M = 200;
%! omega = (rand (M, 2) - 0.5) * 2 * pi;
%! A = irnufft2 (omega, N);
%! x = randn (N) + 1i * randn (N);
%! [n1, n2] = ndgrid (-N/2:N/2-1);
%! Y0 = irexactexp (x(:), 1i * [n1(:) n2(:)].', omega.');
%! Y = A * x;
%! assert (size (Y), [M 1]);
%! assert (norm (Y - Y0) / norm (Y0) < 1e-3);
%! z = randn (M, 1) + 1i * randn (M, 1);
%! lhs = z' * Y;  rhs = sum (sum (conj (A' * z) .* x));
%! assert (abs (lhs - rhs) / (norm (Y) * norm (z)) < 1e-12);

%!test  # tomography: FBP, then OS-EM and coordinate descent, two iterations each
%! randp ('state', 1);
%! [out, r] = evalc ('tomo_demo (32, 40, 16, 3e6, 2, 2)');
%! assert (~isempty (regexp (out, 'filtered back projection \(Hann window\): error [\d.]+, [\d.]+ s', 'once')), out);
%! assert (r.fbp.err < 0.5, sprintf ('FBP error %g', r.fbp.err));
%! assert (size (r.fbp.x), [32 32]);
%! check_table (out, 'tomography, OS-EM with 8 subsets', 2);
%! check_table (out, 'tomography, penalized weighted least squares by coordinate descent', 2);
%! for e = {r.em.err, r.wls.err}
%!   assert (size (e{1}), [3 1]);
%!   assert (all (diff (e{1}) < 0), sprintf ('%g ', e{1}));
%! end
%! assert (r.em.err(end) < 0.5);
%! assert (size (r.em.x), [32 32]);
%! assert (min (r.em.x(:)) >= 0 && min (r.wls.x(:)) >= 0);
%! % the data are counts with about the asked total (10% background added)
%! assert (all (r.y(:) == round (r.y(:))));
%! assert (abs (sum (r.y(:)) / 3.3e6 - 1) < 0.01);

%!test  # MRI: CG on the normal equations, two iterations
%! [out, r] = evalc ('mri_demo (32, 2)');
%! check_table (out, 'MRI, CG on the normal equations', 2);
%! assert (all (diff (r.err) < 0), sprintf ('%g ', r.err));
%! assert (r.err(end) < 0.5);
%! assert (size (r.x), [32 32]);
%! assert (max (abs ([r.kx; r.ky])) <= 32 / 48 * 1.01);   % within krmax
