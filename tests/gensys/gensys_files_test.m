% Files that are not regular files refused at once by every reader of
% matrices (vlm:read, vlm:load, the legacy read, irsystem 'file') and by
% model 1's response file; generation's progress lines (irsystem
% 'verbose', vlm:gensys chat -1) and nothing without them; the estimate of
% the weight count against the generated matrix; irsystem's refusal of a
% matrix too large to keep.

%!function p = fifo_path ()
%!  p = [tempname() '.wtf'];
%!  assert (system (sprintf ('mkfifo %s', p)), 0);

%!function t = seconds_to_fail (f)
%!  % The call must fail; the seconds it took.
%!  tic;
%!  failed = false;
%!  try
%!    out = f ();   % one output, as a caller would take it
%!  catch
%!    failed = true;
%!  end
%!  t = toc;
%!  assert (failed);

%!test
%! % A FIFO without a writer, a directory and a device: each reader fails
%! % within a second instead of waiting in open.
%! p = fifo_path ();
%! unwind_protect
%!   for name = {p, tempdir(), '/dev/zero'}
%!     f = name{1};
%!     assert (seconds_to_fail (@() sysmatop ('vlm:read', f, int32 (0))) < 1);
%!     assert (seconds_to_fail (@() sysmatop ('vlm:load', f)) < 1);
%!     assert (seconds_to_fail (@() sysmatop ('read', f)) < 1);
%!     assert (seconds_to_fail (@() irsystem ([], 'file', f)) < 1);
%!   end
%! unwind_protect_cleanup
%!   delete (p);
%! end_unwind_protect

%!test
%! % Model 1 reading /dev/zero as its response file: refused at once.
%! g = geomtext ({'system 1', 'nx 4', 'file /dev/zero', 'support all'});
%! assert (seconds_to_fail (@() sysmatop ('vlm:gensys', g, 'col')) < 1);

%!test
%! % Progress of a generation: irsystem 'verbose' (vlm:gensys chat -1)
%! % prints a line at the end of each pass and none when off; the same
%! % matrix either way.
%! g = irgeom (2, 'nx', 40, 'nb', 50, 'na', 40);
%! quiet = evalc ('G0 = irsystem (g);');
%! assert (quiet, '');
%! loud = evalc ('G1 = irsystem (g, ''verbose'', true);');
%! assert (! isempty (strfind (loud, 'vlm:gensys: counting done in')), loud);
%! assert (! isempty (strfind (loud, 'vlm:gensys: filling done in')), loud);
%! assert (isequal (G0.buffer, G1.buffer));
%! b = evalc ('B = sysmatop (''vlm:gensys'', g, ''row'', uint8 ([]), int32 (-1));');
%! assert (! isempty (strfind (b, 'vlm:gensys: filling done in')), b);
%! assert (isequal (B, G0.buffer));

%!test
%! % The estimate: exact for a small geometry (every pixel and angle is
%! % sampled: the weights counted, among them the zeros that generation
%! % then removes), close on a larger one; the bytes are those of the
%! % buffer.
%! g = irgeom (2, 'nx', 40, 'nb', 50, 'na', 40, 'tiny', 0.01);
%! [nwt, bytes, mem] = sysmatop ('vlm:estimate', g, 'row');
%! G = irsystem (g);
%! assert (nwt, nnz (G));
%! assert (abs (bytes - numel (G.buffer)) < 2048);
%! g = irgeom (2, 'nx', 40, 'nb', 50, 'na', 40);   % tiny 0: zero weights
%! nwt = sysmatop ('vlm:estimate', g, 'row');
%! assert (nwt >= nnz (irsystem (g)) && nwt < 1.06 * nnz (irsystem (g)));
%! assert (mem > 1e8);
%! g = irgeom (9, 'nx', 128, 'nb', 180, 'na', 160);
%! nwt = sysmatop ('vlm:estimate', g, 'col');
%! assert (abs (nwt - nnz (irsystem (g, 'grouping', 'col'))) < 0.03 * nwt);

%!test
%! % A matrix that cannot be kept is refused before generating, naming the
%! % estimate, and pointing to irprojector.
%! g = irgeom (2, 'nx', 4000, 'nb', 4000, 'na', 1000);
%! tic;
%! try
%!   irsystem (g, 'grouping', 'col');
%!   error ('not refused');
%! catch err
%!   assert (err.identifier, 'irplug:tooLarge');
%!   assert (! isempty (strfind (err.message, 'irprojector')), err.message);
%!   assert (! isempty (strfind (err.message, 'weights')), err.message);
%! end
%! assert (toc < 2);

%!test
%! % 'verbose' takes true or false; anything else is refused by name. The
%! % projector with 'verbose' projects as without it.
%! g = irgeom (2, 'nx', 16, 'nb', 20, 'na', 12);
%! x = rand (16);
%! P = irprojector (g);
%! Pv = irprojector (g, 'verbose', true);
%! evalc ('yv = Pv * x;');
%! assert (yv, P * x);
%! for f = {@() irsystem (g, 'verbose', 'yes'), @() irprojector (g, 'verbose', [1 1])}
%!   try
%!     out = f{1} ();
%!     error ('not refused');
%!   catch err
%!     assert (err.identifier, 'irplug:badOption');
%!     assert (! isempty (strfind (err.message, '''verbose'' must be true or false')), err.message);
%!   end
%! end
