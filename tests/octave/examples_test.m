% Every example a user is shown must run as written: the ```matlab blocks of
% README.md and the "Example:" blocks of every help text in the plug-in
% folder (plug-ins and toolbox functions), each in a fresh interpreter state
% with only the plug-in folder on the path (example_blocks.m states the
% conventions, run_examples.m how the blocks are run).

%!test
%! mexdir = getenv ('MEX_DIR');
%! blocks = example_blocks (fullfile (getenv ('SOURCE_DIR'), 'README.md'), mexdir);
%! assert (any (strncmp ({blocks.name}, 'README.md', 9)));
%! assert (any (strncmp ({blocks.name}, 'help sysmatop', 13)));
%! failures = run_examples (blocks, mexdir);
%! if (! isempty (failures))
%!   error ("%d of %d examples failed:\n\n%s", numel (failures), numel (blocks), strjoin (failures, "\n\n"));
%! end

## The runner itself: an error, a plug-in's FAIL line, a lookup table's
## fail text and a dying interpreter are each reported under the block's
## name, and the blocks after a death still run, without the variables of
## the blocks before.
%!test
%! mexdir = getenv ('MEX_DIR');
%! names = {'fine', 'raises', 'fail text', 'FAIL line', 'dies', 'after'};
%! code = {'x = 1;', 'error (''boom'')', 'lut1d_forw (complex (1), 1, int32 (1), int32 (1), 0)', ...
%!         'fprintf (stderr, ''FAIL unit 1: broken\n'')', 'kill (getpid (), 9)', ...
%!         'assert (! exist (''x'', ''var''))'};
%! failures = run_examples (struct ('name', names, 'code', code), mexdir);
%! assert (numel (failures), 4);
%! assert (strncmp (failures{1}, 'raises: ERROR boom', 18));
%! assert (! isempty (strfind (failures{2}, 'fail text: a plug-in reported a failure')));
%! assert (! isempty (strfind (failures{2}, 'fail: "')));
%! assert (! isempty (strfind (failures{3}, 'FAIL unit 1: broken')));
%! assert (strncmp (failures{4}, 'dies: the interpreter ended during the block', 44));

## The extractor: fence words, section names, and the indented block after
## "Example:" up to the first line indented no deeper.
%!test
%! dir = tempname (); mkdir (dir);
%! unwind_protect
%!   fid = fopen (fullfile (dir, 'README.md'), 'w');
%!   fputs (fid, "# T\n## Part one\n```matlab\na = 1;\nb = 2;\n```\n```sh\nmake\n```\n```c\nint x;\n```\n");
%!   fclose (fid);
%!   fid = fopen (fullfile (dir, 'exfun.m'), 'w');
%!   fputs (fid, "%EXFUN  doc.\n%\n%  Example:\n%    y = 1;\n%\n%      z = 2;\n%  See also nothing.\n%\n%  Examples:\n%    w = 3;\nfunction exfun ()\nend\n");
%!   fclose (fid);
%!   fid = fopen (fullfile (dir, 'nodoc.m'), 'w');
%!   fputs (fid, "function nodoc ()\nend\n");
%!   fclose (fid);
%!   addpath (dir);
%!   b = example_blocks (fullfile (dir, 'README.md'), dir);
%!   rmpath (dir);
%!   assert ({b.name}, {'README.md line 3 (Part one)', 'help exfun, example 1', 'help exfun, example 2', 'help nodoc'});
%!   assert (b(1).code, "a = 1;\nb = 2;");
%!   assert (b(2).code, "y = 1;\n\n  z = 2;");
%!   assert (b(3).code, "w = 3;");
%!   assert (! isempty (strfind (b(4).code, 'shows no help text')));
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (dir, 's');
%! end_unwind_protect

## help sysmatop names every command its usage texts list (the handle, the
## on-the-fly and the older family), so that the help cannot fall behind
## the command tables.
%!test
%! bin = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
%! if (! exist (bin, 'file')), bin = 'octave-cli'; end
%! [~, out] = system (sprintf ('"%s" --norc --no-history -q --eval "addpath (''%s''); sysmatop (); try, sysmatop (''chat'', 0); end" 2>&1 < /dev/null', ...
%!                             bin, getenv ('MEX_DIR')));
%! tokens = regexp (out, '(?:function|pixdrive)\(''([^'']*)''', 'tokens');
%! names = unique (cellfun (@(t) t{1}, tokens, 'UniformOutput', false));
%! assert (numel (names) > 30);
%! help_text = get_help_text ('sysmatop');
%! missing = names(cellfun (@(n) isempty (strfind (help_text, ["'" n "'"])), names));
%! if (! isempty (missing))
%!   error ("help sysmatop does not name: %s", strjoin (missing, ', '));
%! end
