function batch_bench (repeats)
  % Slices per second of irbatch on a 64-slice stack (128 x 128 images,
  % model 9, 128 bins x 90 angles, 10 OS-EM iterations of 6 subsets per
  % slice): the serial loop (projections on 1 and on all cores' threads)
  % against 1 and 2 local worker processes. Each figure is the best of
  % repeats runs of the whole stack; the workers' start-up and their loading
  % of the matrix file are inside the time, as a user sees them.
  if (nargin < 1), repeats = 3; end
  pkg load parallel
  nz = 64;
  g = irgeom (9, 'nx', 128, 'nb', 128, 'na', 90);
  G1 = irsystem (g, 'threads', 1);
  cores = nproc ();
  Gall = irsystem (g, 'threads', cores);
  x = zeros (128);  x(30:100, 40:90) = 1;  x(50:70, 20:35) = 2;
  y = G1 * x;
  Y = zeros ([size(y) nz]);
  for k = 1:nz
    Y(:, :, k) = (1 + 0.01 * k) * y;
  end
  opts = {'niter', 10, 'subsets', 6};
  runs = {'serial, 1 thread', @() irbatch (@irem, G1, Y, opts{:});
          sprintf('serial, %d threads', cores), @() irbatch (@irem, Gall, Y, opts{:});
          'local, 1 worker', @() irbatch (@irem, Gall, Y, opts{:}, 'executor', 'local', 'workers', 1);
          'local, 2 workers', @() irbatch (@irem, Gall, Y, opts{:}, 'executor', 'local', 'workers', 2)};
  t = zeros (rows (runs), 1);
  X = cell (rows (runs), 1);
  for r = 1:rows (runs)
    t(r) = inf;
    for i = 1:repeats
      t0 = tic ();
      X{r} = runs{r, 2} ();
      t(r) = min (t(r), toc (t0));
    end
  end
  printf ('%d slices, %d cores, best of %d runs of the whole stack\n', nz, cores, repeats);
  printf ('| run | seconds | slices/s | vs serial (%d threads) | same bits |\n|---|---|---|---|---|\n', cores);
  for r = 1:rows (runs)
    printf ('| %s | %.2f | %.1f | %.2fx | %d |\n', runs{r, 1}, t(r), nz / t(r), t(2) / t(r), isequal (X{r}, X{2}));
  end
end
