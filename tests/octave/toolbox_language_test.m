% Every toolbox file (toolbox/*.m, toolbox/private/*.m) is MATLAB language:
% Octave's parser, with its language-extension warning turned into an
% error, accepts it (no +=, !, !=, **, ...), and a scan of its code outside
% strings, comments and the remarks after a continuation finds no #
% comments, double-quoted strings, Octave end keywords (endfunction, endif,
% end_try_catch, ...) or printf calls, which that parser lets pass
% silently. SOURCE_DIR is the repository.

%!function list = language_problems (file)
%!  % 'file:line: what' for each Octave-only construct of the file.
%!  list = {};
%!  state = warning ('query', 'Octave:language-extension');
%!  % Only the parse runs with the warning as an error: the interpreter's
%!  % own functions, parsed on first use, have extensions of their own.
%!  msg = '';
%!  parent = regexp (fileread (file), '^\s*classdef\s+\w+\s*<\s*(\w+)', 'tokens', 'once', 'lineanchors');
%!  if ~isempty (parent)
%!    meta.class.fromName (parent{1});   % a class parses only once its parent is loaded
%!  end
%!  warning ('error', 'Octave:language-extension');
%!  try
%!    __parse_file__ (file);
%!  catch e
%!    msg = e.message;
%!  end
%!  warning (state.state, 'Octave:language-extension');
%!  if ~isempty (msg)
%!    list{end + 1} = sprintf ('%s: %s', file, strtrim (strrep (msg, char (10), ' ')));
%!  end
%!  text = fileread (file);
%!  lines = strsplit (text, char (10));
%!  ends = '(?<![\w.])(endfunction|endif|endwhile|endfor|endswitch|end_try_catch|end_unwind_protect|unwind_protect|endclassdef|endmethods|endproperties|endevents|endenumeration)(?!\w)';
%!  for i = 1:numel (lines)
%!    [code, what] = code_of (lines{i});
%!    if ~isempty (what)
%!      list{end + 1} = sprintf ('%s:%d: %s', file, i, what);
%!    end
%!    if ~isempty (regexp (code, ends, 'once'))
%!      list{end + 1} = sprintf ('%s:%d: Octave end keyword ''%s''', file, i, regexp (code, ends, 'match', 'once'));
%!    end
%!    if ~isempty (regexp (code, '(?<![\w.])printf\s*\(', 'once'))
%!      list{end + 1} = sprintf ('%s:%d: printf (MATLAB has fprintf)', file, i);
%!    end
%!  end

%!function [code, what] = code_of (line)
%!  % The line's code with strings blanked and its comment cut; what names a
%!  % # comment or a double-quoted string. A quote starts a string unless it
%!  % directly follows a name, a number, a closing bracket, a dot or a quote
%!  % (then it transposes), as MATLAB reads it.
%!  code = line;
%!  what = '';
%!  i = 1;
%!  while i <= numel (line)
%!    c = line(i);
%!    if c == '%' || (c == '.' && i + 2 <= numel (line) && strcmp (line(i:i + 2), '...'))
%!      code = code(1:i - 1);             % a comment, or the text after a continuation
%!      return;
%!    elseif c == '#'
%!      what = '# comment (MATLAB comments start with %)';
%!      code = code(1:i - 1);
%!      return;
%!    elseif c == '"'
%!      what = 'double-quoted string (use single quotes)';
%!      return;
%!    elseif c == ''''
%!      if i > 1 && ~isempty (regexp (line(i - 1), '[\w)\]}.'']', 'once'))
%!        i = i + 1;
%!        continue;
%!      end
%!      j = i + 1;
%!      while j <= numel (line)
%!        if line(j) == '''' && j < numel (line) && line(j + 1) == ''''
%!          j = j + 2;
%!        elseif line(j) == ''''
%!          break;
%!        else
%!          j = j + 1;
%!        end
%!      end
%!      code(i:min (j, numel (line))) = ' ';
%!      i = j + 1;
%!      continue;
%!    end
%!    i = i + 1;
%!  end

%!test  # the check finds each construct in a file written to have them, and nothing in a clean one
%! d = tempname ();  mkdir (d);
%! bad = {'x += 1;', 'if x != 2, end', 'y = !x;', '# note', 'disp ("a");', sprintf('if x\n  x = 1;\nendif'), ...
%!        'printf (''%d'', 1);', sprintf('try\n  x = 1;\ncatch\nend_try_catch')};
%! clean = {'x = 1;  % comment with # and "quotes" and printf (', 's = ''it''''s # not a comment'';', ...
%!          'y = x'';  z = [x'' x''];', 'fprintf (''%d\n'', 1);  a = sprintf (''b'');', 'if x, end', ...
%!          sprintf('w = [1, ... the "rest" # is a comment\n  2];')};
%! for k = 1:numel (bad)
%!   f = fullfile (d, sprintf ('bad%d.m', k));
%!   fid = fopen (f, 'w');  fprintf (fid, 'function bad%d (x)\n%s\nend\n', k, bad{k});  fclose (fid);
%!   assert (~isempty (language_problems (f)), 'not caught: %s', bad{k});
%! end
%! f = fullfile (d, 'clean.m');
%! fid = fopen (f, 'w');  fprintf (fid, 'function clean (x)\n%s\nend\n', strjoin (clean, char (10)));  fclose (fid);
%! p = language_problems (f);
%! assert (isempty (p), strjoin (p, char (10)));
%! confirm_recursive_rmdir (false, 'local');
%! rmdir (d, 's');

%!test  # every toolbox file
%! src = getenv ('SOURCE_DIR');
%! assert (~isempty (src), 'SOURCE_DIR must name the repository');
%! addpath (fullfile (src, 'toolbox'));   % classdef files parse against their parent class
%! files = [dir(fullfile (src, 'toolbox', '*.m')); dir(fullfile (src, 'toolbox', 'private', '*.m'))];
%! assert (numel (files) > 20);
%! % a parent class parsed on its own is unloaded, and its children then no
%! % longer parse: the parents (iroperator) come last
%! parents = {};
%! for k = 1:numel (files)
%!   t = regexp (fileread (fullfile (files(k).folder, files(k).name)), '^\s*classdef\s+\w+\s*<\s*(\w+)', ...
%!               'tokens', 'once', 'lineanchors');
%!   parents = [parents, t];
%! end
%! [~, order] = sort (ismember (strrep ({files.name}, '.m', ''), parents));
%! files = files(order);
%! problems = {};
%! for k = 1:numel (files)
%!   problems = [problems, language_problems(fullfile (files(k).folder, files(k).name))];
%! end
%! assert (isempty (problems), sprintf ('Octave-only code in the toolbox:\n%s', strjoin (problems, char (10))));
