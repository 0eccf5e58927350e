% Bad-argument sweep of every plug-in: seeded random argument lists (counts,
% classes, shapes, NaN/Inf, extreme integers, damaged matrix buffers and
% geometry texts), run in batches, each batch in a child octave-cli limited
% to 2 GB of address space. A call may fail with an error (or the table
% plug-ins' fail text) but must never end the child, take more than 10 s,
% or leave the child without memory. A failing batch prints the call that
% was running, as a reproducer.

%!function c = templates ()
%!  % Valid calls (names of badarg_fixtures.m as arguments) that the sweep
%!  % changes one or two arguments of.
%!  c = {
%!    {'lut1d_forw', 'ck', 'h1', 'int32(J)', 'int32(L)', 'tm'}
%!    {'lut1d_adj', 'fm', 'h1', 'int32(J)', 'int32(L)', 'tm', 'int32(K)'}
%!    {'lut2d_forw', 'Xk', 'h1', 'h1', 'int32([J J])', 'int32([L L])', 'tm2'}
%!    {'lut2d_adj', 'fm', 'h1', 'h1', 'int32([J J])', 'int32([L L])', 'tm2', 'int32([K K])'}
%!    {'exactexp', 'x64', 'zmap.''', 'tt'}
%!    {'cexpprod', 'A', 'u', 'v'}
%!    {'fmg_forward', 'Xg', '3', 'kx', 'ky', '8', 'px', 'py', 's', '12'}
%!    {'fmg_adjoint', 'vg', '3', 'kx', 'ky', '8', 'px', 'py', 's', '12'}
%!    {'splcoef0', 'single(magic(8))', '3'}
%!    {'spiralvd', '15000', '4', '4e-6', '4e-6', '16', '[24 -4]', '5', '20000'}
%!    {'lagadd1', '''delaysum1,forw''', 'hl', 'dl', 'int32(1)', 'single([1;10])', 'int32(3)'}
%!    {'lagadd1', '''delaysum1,back''', 'hl', 'dl', 'int32(1)', 'single([1 0;0 0;0 1])'}
%!    {'sysmatop', '''vlm:forw''', 'B', 'int32(2)', 'x', 'int32(0)'}
%!    {'sysmatop', '''vlm:back''', 'B', 'int32(2)', 'y', 'int32(0)'}
%!    {'sysmatop', '''vlm:back2''', 'Bc', 'int32(1)', 'y', 'int32(0)'}
%!    {'sysmatop', '''vlm:proj,block''', 'B', 'int32(2)', 'x', 'int32(1)', 'int32(3)', 'int32(0)'}
%!    {'sysmatop', '''vlm:back,block''', 'B', 'int32(2)', 'y', 'int32(1)', 'int32(3)', 'int32(0)'}
%!    {'sysmatop', '''vlm:stayman2''', 'Bc', 'y'}
%!    {'sysmatop', '''vlm:nuyts2''', 'Bc', 'y'}
%!    {'sysmatop', '''vlm:pscd''', 'Bc', 'x', 'y + 0', 'y', 'x + 1'}
%!    {'sysmatop', '''vlm:mat''', 'B', 'int32(0)'}
%!    {'sysmatop', '''vlm:mask''', 'Bc'}
%!    {'sysmatop', '''vlm:gensys''', 'geo', '''row''', 'uint8([])', 'int32(0)'}
%!    {'sysmatop', '''vlm:read''', '''g.wtf''', 'int32(0)'}
%!    {'sysmatop', '''vlm:load''', '''g.wtf'''}
%!    {'sysmatop', '''vlm:save''', '''h.wtf''', 'G', 'int32(8)', 'int32(6)', 'int32(14)', 'int32(7)', 'int32(0)'}
%!    {'sysmatop', '''dsc,proj''', 'geo', 'x', 'uint8([])', 'int32(0)', 'int32(1)', 'int32(2)', 'int32(0)'}
%!    {'sysmatop', '''dsc,back''', 'geo', 'y', 'uint8([])', 'int32(0)', 'int32(1)', 'int32(2)', 'int32(0)'}
%!    {'sysmatop', '''dsc,mask''', 'geo', 'int32(0)'}
%!    {'sysmatop', '''gensys''', 'geo', '''col'''}
%!    {'sysmatop', '''read''', '''g.wtf'''}
%!    {'sysmatop', '''forw''', 'x'}
%!    {'sysmatop', '''back,block''', 'y', 'int32(1)', 'int32(2)'}
%!    {'sysmatop', '''pscd''', 'x', 'y + 0', 'y', 'x + 1', '[]'}
%!  };

%!function e = random_arg ()
%!  % One argument expression: a value in some class and shape, or one of
%!  % the damaged fixtures, or something that is no array of numbers.
%!  vals = {'0', '1', '-1', '2', '6', '64', '0.5', 'NaN', 'Inf', '-Inf', '2^31-1', '-2^31', '2^31', ...
%!          '2^63', '1e300', '-1e-300', '[]', 'zeros(0,3)', 'zeros(3,0)', 'ones(2,3,1,2)', 'rand(5,1)', ...
%!          'rand(1,5)', 'rand(4,4)', 'randn(64,1)', 'rand(8,6)', 'rand(6,8)', 'rand(14,7)', 'NaN(3,2)', ...
%!          'Inf(1,4)', 'rand(385,1)', 'rand(20,2)*16', 'rand(98,48)', '(1:12)'''};
%!  cls = {'%s', '%s', 'single(%s)', 'int32(%s)', 'int32(%s)', 'int8(%s)', 'uint8(%s)', 'int64(%s)', ...
%!         'uint32(%s)', 'logical(%s ~= 0)', 'complex(%s)', 'complex(single(%s))', 'sparse(%s)', ...
%!         'char(abs(%s))', '(%s).'''};
%!  others = {'{}', '{1, ''a''}', 'struct(''a'', 1)', 'struct([])', '@sin', '''abc''', '''''', ...
%!            'char(zeros(4,3))', 'true', '''vlm:forw''', '''dsc,proj''', 'geo', 'geo.''', 'B', 'Bc', ...
%!            'uint8([])', 'int32([6 6])', 'int32([64 64])', 'speye(3)', 'single(complex(x, 1))', ...
%!            'Bd{%d}', 'Bd{%d}', 'Bd{%d}', 'geod{%d}', 'geod{%d}', 'int32(%d)'};
%!  if (rand () < 0.6)
%!    e = sprintf (cls{randi(numel (cls))}, vals{randi(numel (vals))});
%!  else
%!    e = others{randi(numel (others))};
%!    if (any (e == '%'))
%!      e = sprintf (e, randi (14));   % damaged fixture number, or a small count
%!    end
%!  end

%!function call = random_call (tmpl)
%!  % A template with some arguments replaced, dropped or added; or the
%!  % plug-in with a wholly random argument list.
%!  t = tmpl{randi(numel (tmpl))};
%!  name = t{1}; args = t(2:end);
%!  switch (randi (5))
%!    case {1, 2}   % one or two arguments replaced
%!      for k = 1:randi (2)
%!        args{randi(numel (args))} = random_arg ();
%!      end
%!    case 3        % a different argument count
%!      n = randi ([0, numel(args) + 2]);
%!      args = [args(1:min (n, end)), arrayfun(@(k) random_arg (), 1:max (0, n - numel (args)), 'uniformoutput', false)];
%!    case 4        % the command kept, the rest random
%!      n = randi ([0, 8]);
%!      args = [args(1:min(1, end)), arrayfun(@(k) random_arg (), 1:n, 'uniformoutput', false)];
%!    otherwise     % the valid call itself, as ground truth for the limits
%!  end
%!  outs = {'', 'o1 = ', '[o1, o2] = ', '[o1, o2, o3, o4, o5, o6, o7] = '};
%!  call = sprintf ('%s%s(%s)', outs{randi(numel (outs))}, name, strjoin (args, ', '));

%!function [ok, report, nrefused] = run_batch (calls, dir, seed)
%!  % Runs the calls in one child octave-cli; ok when the child finished all
%!  % of them, none took more than 10 s, and it exited normally.
%!  mexdir = getenv ('MEX_DIR');
%!  if (isempty (mexdir)), mexdir = fileparts (which ('sysmatop')); end
%!  testdir = fileparts (which ('badarg_fixtures'));
%!  bin = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
%!  if (! exist (bin, 'file')), bin = 'octave-cli'; end
%!  script = fullfile (dir, sprintf ('batch_%d.m', seed));
%!  fid = fopen (script, 'w');
%!  fprintf (fid, "addpath ('%s', '%s');\ncd ('%s');\nbadarg_fixtures;\n", mexdir, testdir, dir);
%!  for k = 1:numel (calls)
%!    fprintf (fid, "printf ('CALL %d\\n'); fflush (stdout); t0 = tic;\n", k);
%!    fprintf (fid, "try\n  %s;\ncatch\n  printf ('REFUSED\\n');\nend\n", calls{k});
%!    fprintf (fid, "if (toc (t0) > 10), printf ('SLOW %d %%.1f s\\n', toc (t0)); end\n", k);
%!  end
%!  fprintf (fid, "printf ('BATCH DONE\\n');\n");
%!  fclose (fid);
%!  out = fullfile (dir, 'out.txt'); err = fullfile (dir, 'err.txt');
%!  % 2 GB of address space; a hard stop well past 10 s per batch.
%!  cmd = sprintf (['bash -c ''ulimit -v 2097152; exec timeout -s KILL 90 "%s" --norc --no-history ' ...
%!                  '--no-window-system -q "%s"'' < /dev/null > "%s" 2> "%s"'], bin, script, out, err);
%!  status = system (cmd);
%!  text = ascii_only (fileread (out));
%!  started = regexp (text, 'CALL (\d+)', 'tokens');
%!  slow = regexp (text, 'SLOW (\d+)', 'tokens', 'once');
%!  nrefused = numel (strfind (text, 'REFUSED'));
%!  ok = status == 0 && ! isempty (strfind (text, 'BATCH DONE')) && isempty (slow);
%!  report = '';
%!  if (! ok)
%!    if (! isempty (slow)), k = str2double (slow{1}); why = 'took more than 10 s';
%!    elseif (! isempty (started)), k = str2double (started{end}{1}); why = sprintf ('child ended (status %d)', status);
%!    else, k = 0; why = sprintf ('child ended before the first call (status %d)', status);
%!    end
%!    errtext = ascii_only (fileread (err));
%!    report = sprintf (['batch seed %d: %s\n  reproducer: cd to a scratch folder, addpath the plug-ins and ' ...
%!                       'tests/octave, run badarg_fixtures, then\n    %s\n  last lines on stderr:\n%s\n'], ...
%!                      seed, why, ifelse_call (calls, k), errtext(max (1, end - 600):end));
%!  end

%!function t = ascii_only (t)
%!  % Plug-ins echo damaged texts; the reports must stay valid UTF-8.
%!  t(double (t) > 127) = '?';

%!function s = ifelse_call (calls, k)
%!  if (k >= 1 && k <= numel (calls)), s = calls{k}; else, s = '(fixtures)'; end

%!test
%! % Batches of 50 calls; every batch is reproducible from its seed.
%! nbatch = 40; ncall = 50;
%! dir = tempname (); mkdir (dir);
%! cleanup = onCleanup (@() system (sprintf ('rm -rf "%s"', dir)));
%! tmpl = templates ();
%! bad = {}; nrefused = 0;
%! for b = 1:nbatch
%!   rand ('state', b); randn ('state', b);
%!   calls = arrayfun (@(k) random_call (tmpl), 1:ncall, 'uniformoutput', false);
%!   [ok, report, n] = run_batch (calls, dir, b);
%!   nrefused += n;
%!   if (! ok)
%!     printf ('%s', report);
%!     bad{end+1} = report;
%!   end
%! end
%! printf ('%d calls in %d children: %d ended in an error, %d failed batches\n', nbatch * ncall, nbatch, ...
%!         nrefused, numel (bad));
%! assert (numel (bad), 0);
