function large_operator_bench (step, file)
% One step of run_large_bench.sh, timed inside the process:
%   'gen'   generate the matrix
%   'save'  generate, then save it to file
%   'load'  read file
%   'nnz'   read file, then nnz, display and size
  nx = 512;
  s = getenv ('BENCH_NX');
  if ~isempty (s)
    nx = str2double (s);
  end
  nb = round (nx * 730 / 512);
  na = round (nx * 360 / 512);
  g = irgeom (2, 'nx', nx, 'ny', nx, 'nb', nb, 'na', na, 'tiny', 0.01);
  switch step
    case 'gen'
      t = tic;  G = irsystem (g, 'threads', default_cores ());
      fprintf ('generate %dx%d -> %dx%d: %.2f s, %d weights\n', nx, nx, nb, na, toc (t), nnz (G));
    case 'save'
      G = irsystem (g, 'threads', default_cores ());
      t = tic;  save (G, file);
      d = dir (file);
      fprintf ('save: %.2f s, %.0f MB\n', toc (t), d.bytes / 2^20);
    case 'load'
      t = tic;  G = irsystem ([], 'file', file);
      fprintf ('load: %.2f s\n', toc (t));
    case 'nnz'
      G = irsystem ([], 'file', file);
      t = tic;  n = nnz (G);  t1 = toc (t);
      t = tic;  evalc ('disp (G)');  t2 = toc (t);
      t = tic;  sz = size (G);  t3 = toc (t);
      fprintf ('nnz: %.4f s (%d), display: %.4f s, size: %.4f s\n', t1, n, t2, t3);
  end
end

function n = default_cores ()
  n = nproc ();
end
