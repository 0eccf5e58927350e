% Array-argument helpers in Octave, through the test gateway mxu_probe: the
% same cases as the C++ host test, so both hosts must agree.

%!shared probe_dir
%! probe_dir = fullfile (pwd (), 'tests', 'mex');
%! addpath (probe_dir);

%!test
%! assert (mxu_probe ('string', ['abc'; 'def']), 'adbecf');
%! assert (mxu_probe ('string', ['nx 4 '; 'ny 15']), 'nnxy  41 5');
%! assert (mxu_probe ('string', 'plain'), 'plain');
%! assert (mxu_probe ('string', ''), '');

%!error <mxu_probe> mxu_probe ('string', 3, '1st arg')
%!error <mxu_probe> mxu_probe ('string', int32 (4))
%!error <mxu_probe> mxu_probe_alt ('string', int32 (4))

%!test
%! assert (mxu_probe ('numel', zeros (2, 3, 4)), 24);
%! assert (mxu_probe ('numel', single (zeros (0, 3))), 0);
%! assert (mxu_probe ('numel', ['ab'; 'cd']), 4);
%! assert (mxu_probe ('numel', int32 (7)), 1);

%!test
%! out = evalc ("ok = mxu_probe ('arg', 'hi', uint8 (7), int32 (-3), single ([2.5 1]), [], reshape ([0.125 0 0 0 0 0], 2, 1, 3), zeros (0, 4, 'uint8'), {1, 2}, int16 (1));");
%! assert (ok, 1);
%! assert (out, ["arg 0, dims 1 2, char, 'hi'\n" ...
%!               "arg 1, dims 1 1, uint8, val[0] = 7\n" ...
%!               "arg 2, dims 1 1, int32, val[0] = -3\n" ...
%!               "arg 3, dims 1 2, single, val[0] = 2.5\n" ...
%!               "arg 4, dims 0 0, double, empty\n" ...
%!               "arg 5, dims 2 1 3, double, val[0] = 0.125\n" ...
%!               "arg 6, dims 0 4, uint8, empty\n" ...
%!               "arg 7, dims 1 2, cell\n" ...
%!               "arg 8, dims 1 1, UNKNOWN!?\n"]);

%!test
%! out = evalc ("mxu_probe ('arg', struct ('a', 1), true, sparse ([0 2]));");
%! assert (out, ["arg 0, dims 1 1, struct\n" ...
%!               "arg 1, dims 1 1, UNKNOWN!?\n" ...
%!               "arg 2, dims 1 2, double, sparse\n"]);
