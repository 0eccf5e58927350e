function proj_bench(file, nrow, ncol, repeats)
  % Times the interpreter's double sparse products G*x and G'*y on the
  % matrix whose triplets the C++ benchmark wrote to `file` (int32 rows,
  % int32 columns, float32 values, each nwt long, 0-based). Prints the
  % minimum and the median time of each product in milliseconds.
  fid = fopen(file, 'r');
  nwt = fread(fid, 1, 'int32');
  i = fread(fid, nwt, 'int32=>double') + 1;
  j = fread(fid, nwt, 'int32=>double') + 1;
  v = fread(fid, nwt, 'float32=>double');
  fclose(fid);
  G = sparse(i, j, v, nrow, ncol);
  clear i j v
  x = randn(ncol, 1);
  y = randn(nrow, 1);
  tf = zeros(repeats, 1);
  tb = zeros(repeats, 1);
  for r = 1:repeats
    t0 = tic; q = G * x; tf(r) = toc(t0);
    t0 = tic; p = G' * y; tb(r) = toc(t0);
  end
  printf('octave Gx %.3f %.3f\n', 1e3 * min(tf), 1e3 * median(tf));
  printf('octave Gty %.3f %.3f\n', 1e3 * min(tb), 1e3 * median(tb));
end
