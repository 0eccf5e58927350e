% irbatch: the same bits from the serial loop, local worker processes, a
% cluster server on the loopback interface and the command-line ranges; a
% bad slice reported by its index while the others are kept.

%!shared G, Y, X0, nz, opts
%! g = irgeom (2, 'nx', 16, 'nb', 20, 'na', 12, 'tiny', 0.01);
%! G = irsystem (g, 'threads', 2);
%! nz = 8;
%! x = zeros (16);  x(5:12, 6:11) = 1;  x(8:10, 3:5) = 2;
%! y = G * x;
%! Y = zeros ([size(y) nz]);
%! for k = 1:nz
%!   Y(:, :, k) = k * y + 0.1 * k;
%! end
%! opts = {'niter', 3, 'subsets', 2};
%! [X0, info] = irbatch (@irem, G, Y, opts{:});
%! assert (size (X0), [16 16 nz]);
%! assert (info.failed, zeros (1, 0));

%!function check_slices (X, X0)
%!  for k = 1:size (X0, 3)
%!    assert (isequal (X(:, :, k), X0(:, :, k)), sprintf ('slice %d differs', k));
%!  end

%!test  # the serial loop is the method called slice by slice
%! for k = [1 nz]
%!   assert (isequal (X0(:, :, k), irem (G, Y(:, :, k), opts{:})));
%! end

%!test  # two local worker processes, each loading the matrix file once
%! pkg load parallel
%! [X, info] = irbatch (@irem, G, Y, opts{:}, 'executor', 'local', 'workers', 2);
%! assert (info.workers, 2);
%! check_slices (X, X0);

%!function server = which_server ()
%!  % The server executable of the parallel package.
%!  candidates = {'/usr/libexec/octave-pserver', fullfile(fileparts (which ('pserver')), 'octave-pserver')};
%!  server = '';
%!  for c = candidates
%!    if exist (c{1}, 'file')
%!      server = c{1};
%!    end
%!  end
%!  if isempty (server)
%!    error ('no octave-pserver: install the Debian package octave-parallel (scripts/setup.sh does)');
%!  end

%!test  # one server of the parallel package on this machine
%! pkg load parallel
%! server = which_server ();
%! pidfile = sprintf ('/tmp/.octave-%s.pid', gethostname ());
%! assert (~exist (pidfile, 'file'), 'a server already runs (%s): stop it first', pidfile);
%! file = [tempname() '.wtf'];
%! save (G, file);
%! as = '';
%! if getuid () == 0
%!   as = 'runuser -u nobody -- ';    % the server refuses to run as root
%! end
%! unwind_protect
%!   [status, out] = system (sprintf ('%s%s --octave-binary=%s --no-auth', as, server, ...
%!                                    fullfile (OCTAVE_HOME, 'bin', 'octave-cli')));
%!   assert (status == 0, 'the server did not start: %s', out);
%!   for i = 1:50
%!     if exist (pidfile, 'file'), break; end
%!     pause (0.1);
%!   end
%!   pause (0.5);
%!   [X, info] = irbatch (@irem, file, Y, opts{:}, 'executor', 'cluster', 'servers', {'localhost'});
%!   assert (info.failed, zeros (1, 0));
%!   check_slices (X, X0);
%! unwind_protect_cleanup
%!   if exist (pidfile, 'file')
%!     kill (str2double (fileread (pidfile)), 15);
%!   end
%!   delete (file);
%! end_unwind_protect

%!test  # a bad slice is named; the others are kept, on every executor
%! pkg load parallel
%! Ybad = Y;  Ybad(3, 4, 5) = NaN;
%! for e = {'serial', 'local'}
%!   [X, info] = irbatch (@irem, G, Ybad, opts{:}, 'executor', e{1}, 'workers', 2, 'errors', 'return');
%!   assert (info.failed, 5);
%!   assert (numel (info.messages), 1);
%!   assert (any (isnan (X(:, :, 5)(:))));
%!   for k = [1:4 6:nz]
%!     assert (isequal (X(:, :, k), X0(:, :, k)));
%!   end
%!   try
%!     irbatch (@irem, G, Ybad, opts{:}, 'executor', e{1}, 'workers', 2);
%!     error ('no error');
%!   catch err
%!     assert (err.identifier, 'irplug:batchFailed');
%!     assert (~isempty (strfind (err.message, '1 of 8 slices failed')));
%!     assert (~isempty (strfind (err.message, 'slice 5: ')));
%!     kept = regexp (err.message, 'are in (\S+\.mat)', 'tokens', 'once');
%!     s = load (kept{1});
%!     assert (isequal (s.X(:, :, 1), X0(:, :, 1)));
%!     delete (kept{1});
%!   end
%! end

%!test  # a worker process that dies costs only its own slice
%! pkg load parallel
%! dies = @(G, y, varargin) G' * y + 0 * kill (getpid (), 9 * (y(1) == 3));   % signal 0: nothing
%! Ys = repmat (reshape (1:6, 1, 1, 6), [size(Y, 1) size(Y, 2) 1]);
%! [X, info] = irbatch (dies, G, Ys, 'executor', 'local', 'workers', 2, 'errors', 'return');
%! assert (info.failed, 3);
%! assert (strncmp (info.messages{1}, 'worker failed: ', 15));
%! for k = [1 2 4 5 6]
%!   assert (isequal (X(:, :, k), G' * Ys(:, :, k)));
%! end

%!test  # the command-line ranges, merged, equal the serial result
%! src = getenv ('SOURCE_DIR');
%! work = tempname ();  mkdir (work);  out = fullfile (work, 'out');  mkdir (out);
%! unwind_protect
%!   save ('-v7', fullfile (work, 'Y.mat'), 'Y');
%!   save (G, fullfile (work, 'G.wtf'));
%!   fid = fopen (fullfile (work, 'opts.txt'), 'w');
%!   fprintf (fid, 'method irem\nniter 3\nsubsets 2\nthreads 2\n');
%!   fclose (fid);
%!   setenv ('IRPLUG_PATH', getenv ('MEX_DIR'));
%!   run = @(a) system (sprintf ('%s/scripts/%s 2>&1', src, a));
%!   for r = {'1 4', '5 8'}
%!     [status, text] = run (sprintf ('irbatch-range %s/Y.mat %s/G.wtf %s/opts.txt %s %s', work, work, work, r{1}, out));
%!     assert (status == 0, text);
%!   end
%!   [status, text] = run (sprintf ('irbatch-merge %s 8 %s/X.mat', out, work));
%!   assert (status == 0, text);
%!   s = load (fullfile (work, 'X.mat'));
%!   check_slices (s.X, X0);
%!   % a missing range is named by the merge, which then fails
%!   delete (fullfile (out, 'slices_5_8.mat'));
%!   [status, text] = run (sprintf ('irbatch-merge %s 8 %s/X2.mat', out, work));
%!   assert (status, 1);
%!   assert (~isempty (strfind (text, 'slices missing (no range file holds them): [5 6 7 8]')), text);
%!   assert (~exist (fullfile (work, 'X2.mat'), 'file'));
%!   % a planted bad slice fails its range with status 1, naming the slice
%!   Y(1, 1, 6) = NaN;
%!   save ('-v7', fullfile (work, 'Y.mat'), 'Y');
%!   [status, text] = run (sprintf ('irbatch-range %s/Y.mat %s/G.wtf %s/opts.txt 5 8 %s', work, work, work, out));
%!   assert (status, 1);
%!   assert (~isempty (strfind (text, 'slice 6: ')), text);
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (work, 's');
%! end_unwind_protect
