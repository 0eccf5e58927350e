% penaltydiff in Octave: forward against a direct loop, back as the exact
% transpose (dot products) for every order and power, the weights against
% the mask rule, shapes, and a table of dumb inputs each refused with its
% reason.

%!function d = direct (x, off, order, power)
%!  % The differences straight from their definition, in double.
%!  [N, L] = size (x); K = numel (off);
%!  d = zeros (N, K, L);
%!  c = [1 -1]; if order == 2, c = [2 -1 -1]; end
%!  if power == 2, c = c .^ 2; elseif power == -1, c = abs (c); end
%!  for l = 1:L
%!    for k = 1:K
%!      o = off(k);
%!      if o == 0, d(:, k, l) = x(:, l); continue; end
%!      for n = 1:N
%!        if order == 1 && n - o >= 1
%!          d(n, k, l) = c(1) * x(n, l) + c(2) * x(n-o, l);
%!        elseif order == 2 && n - o >= 1 && n + o <= N
%!          d(n, k, l) = c(1) * x(n, l) + c(2) * x(n-o, l) + c(3) * x(n+o, l);
%!        end
%!      end
%!    end
%!  end

%!test  # forward equals the direct loop; back is its transpose
%! randn ('seed', 3);
%! nx = 7; ny = 5; N = nx * ny; L = 2;
%! off = int32 ([0 1 nx nx+1 nx-1]);
%! x = single (randn (N, L));
%! for op = [1 1; 1 2; 1 -1; 2 1; 2 2; 2 -1]'
%!   d = penaltydiff ('forw', x, off, op(1), op(2));
%!   assert (class (d), 'single');
%!   assert (size (d), [N numel(off) L]);
%!   assert (double (d), direct (double (x), double (off), op(1), op(2)), 1e-5);
%!   y = single (randn (size (d)));
%!   xb = penaltydiff ('back', y, off, int32 (op(1)), int32 (op(2)));
%!   assert (size (xb), [N L]);
%!   lhs = double (y(:))' * double (d(:));
%!   rhs = double (xb(:))' * double (x(:));
%!   assert (abs (lhs - rhs) < 1e-5 * norm (double (y(:))) * norm (double (d(:))) + 1e-6, ...
%!           sprintf ('order %d power %d: %g vs %g', op(1), op(2), lhs, rhs));
%! end

%!test  # tight and leak weights of a 2-D mask against the pair rule
%! nx = 6; ny = 5;
%! mask = zeros (nx, ny, 'single'); mask(2:5, 2:4) = 1; mask(3, 3) = 0.5;
%! off = [1 nx nx+1 nx-1];
%! steps = [1 0; 0 1; 1 1; -1 1];
%! wt = penaltydiff ('wk,tight', mask, off, 1, 1);
%! wl = penaltydiff ('wk,leak', mask, int32 (off), 1, 1);
%! assert (size (wt), [nx*ny 4]);
%! for k = 1:4
%!   dist = norm (steps(k, :));
%!   for iy = 1:ny
%!     for ix = 1:nx
%!       jx = ix - steps(k, 1); jy = iy - steps(k, 2);
%!       t = 0; l = 0;
%!       if jx >= 1 && jx <= nx && jy >= 1 && jy <= ny
%!         p = mask(ix, iy); q = mask(jx, jy);
%!         t = p * q;
%!         l = t; if t == 0, l = max (p, q) ^ 2; end
%!       end
%!       j = ix + nx * (iy - 1);
%!       assert (double (wt(j, k)), t / dist, 1e-6);
%!       assert (double (wl(j, k)), l / dist, 1e-6);
%!     end
%!   end
%! end
%! % empty images give empty weights
%! assert (size (penaltydiff ('wk,tight', zeros (0, 64, 'single'), off, 1, 1)), [0 4]);
%! assert (size (penaltydiff ('wk,leak', zeros (4, 4, 0, 'single'), off, 1, 2)), [0 4]);

%!test  # the worked example of the host test: the same numbers
%! d = penaltydiff ('forw', single ([1; 2; 4; 8]), int32 ([1 2]), 2, 1);
%! assert (d, single ([0 0; -1 0; -2 0; 0 0]));

%!function [p, dp, w] = potential (kind, dl, t)
%!  % psi, psi' and psi'(t)/t (1 at t = 0) in double.
%!  switch kind
%!    case 1
%!      p = t^2 / 2; dp = t; w = 1;
%!    case 2
%!      if abs (t) <= dl, p = t^2 / 2; dp = t; w = 1;
%!      else, p = dl * abs (t) - dl^2 / 2; dp = dl * sign (t); w = dl / abs (t); end
%!    case 3
%!      s = sqrt (1 + (t / dl)^2); p = dl^2 * (s - 1); dp = t / s; w = 1 / s;
%!  end

%!test  # 'grad': the same bits as 'forw', 'pot' and 'back' in turn; the
%! # gradient, curvature and value of a direct loop in double
%! randn ('seed', 5);
%! nx = 9; ny = 7; N = nx * ny; L = 2;
%! off = int32 ([1 nx nx+1 nx-1 0]);
%! x = single (randn (N, L));
%! wg = single (rand (N, 5)); wc = single (rand (N, 5));
%! steps = double (off);
%! for kind = 1:3
%!   kd = [kind 0.7];
%!   [g, c, v] = penaltydiff ('grad', x, off, wg, wc, kd);
%!   assert ({class(g), size(g), class(c), size(c), class(v)}, {'single', [N L], 'single', [N L], 'double'});
%!   d = penaltydiff ('forw', x, off, 1, 1);
%!   [gw, cw, v4] = penaltydiff ('pot', d, wg, wc, kd);
%!   assert (isequal (g, penaltydiff ('back', gw, off, 1, 1)), sprintf ('kind %d: gradient', kind));
%!   assert (isequal (c, penaltydiff ('back', cw, off, 1, 2)), sprintf ('kind %d: curvature', kind));
%!   assert (v, v4);
%!   % the definitions, in double
%!   gd = zeros (N, L); cd = zeros (N, L); vd = 0;
%!   for l = 1:L
%!     for k = 1:5
%!       o = steps(k);
%!       for j = o + 1:N
%!         if o == 0
%!           t = double (x(j, l));
%!         else
%!           t = double (x(j, l)) - double (x(j - o, l));
%!         end
%!         [p, dp, w] = potential (kind, 0.7, t);
%!         vd = vd + double (wg(j, k)) * p;
%!         gd(j, l) = gd(j, l) + double (wg(j, k)) * dp;
%!         cd(j, l) = cd(j, l) + double (wc(j, k)) * w;
%!         if o > 0
%!           gd(j - o, l) = gd(j - o, l) - double (wg(j, k)) * dp;
%!           cd(j - o, l) = cd(j - o, l) + double (wc(j, k)) * w;
%!         end
%!       end
%!     end
%!   end
%!   assert (double (g), gd, 1e-5);
%!   assert (double (c), cd, 1e-5);
%!   assert (v, vd, 1e-5 * abs (vd));
%!   % fewer outputs, or no curvature weights: the same gradient
%!   assert (isequal (penaltydiff ('grad', x, off, wg, single ([]), kd), g));
%!   [g2, c2] = penaltydiff ('grad', x, off, wg, single ([]), kd);
%!   assert (isequal (g2, g) && isempty (c2) && isa (c2, 'single'));
%! end

%!test  # 'line': the sums of 'pot' on d + t e, bit for bit, without arrays
%! randn ('seed', 6);
%! N = 40; K = 3; L = 2;
%! d = single (randn (N, K, L)); e = single (randn (N, K, L)); wg = single (rand (N, K));
%! for kind = 1:3
%!   for t = [0 0.3 1]
%!     kd = [kind 0.5];
%!     [v, s, c] = penaltydiff ('line', d, e, t, wg, kd);
%!     [gw, cw, v4] = penaltydiff ('pot', d + single (t) * e, wg, wg, kd);
%!     assert ([v s c], [v4, sum(reshape (gw .* e, [], 1), 'double'), sum(reshape (cw .* e .^ 2, [], 1), 'double')]);
%!   end
%! end
%! assert (penaltydiff ('line', d, e, 1, wg, [3 0.5]), v);   % the value alone

%!test  # usage with no arguments
%! s = evalc ('penaltydiff ()');
%! assert (! isempty (strfind (s, "d = penaltydiff('forw', x, offsets, order, power)")));

%!test  # dumb inputs: each refused with the error "penaltydiff" and its reason
%! cases = {
%!   "penaltydiff ('forw', double (ones (4, 1)), 1, 1, 1)",           'x must be real single'
%!   "penaltydiff ('forw', single (1:4)' * 1i, 1, 1, 1)",             'x must be real single'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1.5, 1, 1)",        'offset 1 is not an integer'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), {1}, 1, 1)",        'offsets must be real int32 or double'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), [1 2; 3 4], 1, 1)", 'offsets must be a vector'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), -1, 1, 1)",         'bad offset -1'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1, 3, 1)",          'unknown order=3 power=1 combination'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1, 1, 0)",          'unknown order=1 power=0 combination'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1, [1 2], 1)",      'order must be an integer scalar'
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1, 1, 0.5)",        'power must be an integer scalar'
%!   "penaltydiff ('back', ones (4, 2, 'single'), 1, 1, 1)",          'd must be N x K x L with K = 1 offsets (got 2 columns)'
%!   "penaltydiff ('back', ones (4, 1, 1, 2, 'single'), 1, 1, 1)",    'd must be N x K x L with K = 1 offsets (got 1 columns, > 3 dims)'
%!   "penaltydiff ('wk,tight', ones (4, 4, 'single'), 1, int32 (1), 1)", 'distance_power must be a real double scalar'
%!   "penaltydiff ('wk,tight', ones (4, 4, 'single'), 1, 1, 3)",     'order=3 must be 1 or 2'
%!   "penaltydiff ('wk,leak', ones (2, 2, 2, 2, 'single'), 1, 1, 1)", '>3D not done'
%!   "penaltydiff ('wk,tight', ones (4, 4), 1, 1, 1)",                'mask must be real single'
%!   "penaltydiff ('wk,tight', ones (4, 4, 'single'), 2, 1, 1)",      'penalty_diff_dxyz'
%!   "penaltydiff ('grad', ones (4, 1), 1, ones (4, 1, 'single'), [], [1 1])", 'x must be real single'
%!   "penaltydiff ('grad', ones (4, 1, 'single'), 1, ones (4, 2, 'single'), [], [1 1])", 'wg must be 4 x 1 (voxels x offsets)'
%!   "[g, c] = penaltydiff ('grad', ones (4, 1, 'single'), 1, ones (4, 1, 'single'), ones (3, 1, 'single'), [1 1])", 'wc must be 4 x 1 (voxels x offsets) or []'
%!   "penaltydiff ('grad', ones (4, 1, 'single'), 1, ones (4, 1, 'single'), [], [4 1])", 'kind=4 must be 1, 2 or 3'
%!   "penaltydiff ('grad', ones (4, 1, 'single'), 1, ones (4, 1, 'single'), [], [2 0])", 'delta=0 must be finite and > 0'
%!   "penaltydiff ('grad', ones (4, 1, 'single'), -1, ones (4, 1, 'single'), [], [1 1])", 'bad offset -1'
%!   "penaltydiff ('grad', ones (4, 1, 'single'), 1, ones (4, 1, 'single'), [1 1])", 'usage error. see above'
%!   "penaltydiff ('line', ones (4, 1, 'single'), ones (3, 1, 'single'), 0, ones (4, 1, 'single'), [1 1])", 'e must have the size of d'
%!   "penaltydiff ('line', ones (4, 1, 'single'), ones (4, 1, 'single'), single (0), ones (4, 1, 'single'), [1 1])", 't must be a real double scalar'
%!   "penaltydiff ('line', ones (4, 1, 'single'), ones (4, 1, 'single'), 0, ones (4, 2, 'single'), [1 1])", 'wg must be 4 x 1 like d''s first two dimensions'
%!   "penaltydiff ('Forw', ones (4, 1, 'single'), 1, 1, 1)",          "command 'Forw' unknown"
%!   "penaltydiff ('forw', ones (4, 1, 'single'), 1, 1)",             'usage error. see above'
%!   "penaltydiff (1, 2)",                                            'usage error. see above'
%! };
%! % One child process runs every case, so that the FAIL lines on standard
%! % error can be read; each case is framed by markers on the same stream.
%! script = [tempname() '.m'];
%! fid = fopen (script, 'w');
%! fprintf (fid, "addpath ('%s');\n", fileparts (which ('penaltydiff')));
%! for k = 1:rows (cases)
%!   fprintf (fid, "fprintf (stderr, 'CASE %d\\n'); fflush (stderr);\n", k);
%!   fprintf (fid, "try\n  z = %s;\n  fprintf (stderr, 'ACCEPTED\\n');\n", cases{k, 1});
%!   fprintf (fid, "catch err\n  fprintf (stderr, 'ERROR<%%s>\\n', err.message);\nend\nfflush (stderr);\n");
%! end
%! fprintf (fid, "fprintf (stderr, 'CASE END\\n');\n");
%! fclose (fid);
%! bin = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
%! [status, out] = system (sprintf ('"%s" --norc --no-history -q "%s" 2>&1', bin, script));
%! unlink (script);
%! assert (status, 0, out);
%! for k = 1:rows (cases)
%!   a = strfind (out, sprintf ('CASE %d\n', k)); b = strfind (out, sprintf ('CASE %d\n', k + 1));
%!   if k == rows (cases), b = strfind (out, 'CASE END'); end
%!   part = out(a:b-1);
%!   assert (! isempty (strfind (part, 'ERROR<penaltydiff: penaltydiff>')), part);
%!   assert (! isempty (regexp (part, ['FAIL (penaltydiff|regdiff) \d+: ' regexptranslate('escape', cases{k, 2}) '\n'], 'once')), part);
%! end
