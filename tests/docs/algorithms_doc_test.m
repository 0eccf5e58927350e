% docs/algorithms.md against what it is generated from: every toolbox
% reconstruction function that exists has its section, the committed text
% is what algorithms_markdown writes from fresh runs of algorithm_runs, and
% the pictures it names are the ones those runs draw.

%!shared docs, runs, text, pics
%! docs = getenv ('DOCS_DIR');
%! addpath (docs);
%! addpath (getenv ('DEMO_DIR'));
%! runs = algorithm_runs ();
%! [text, pics] = algorithms_markdown (runs);

%!test  # a section for each reconstruction function of the toolbox
%! have = fileread (fullfile (docs, 'algorithms.md'));
%! for name = {'irfbp', 'irem', 'irsirt', 'irpwls', 'ircg'}
%!   if exist (name{1}, 'file')
%!     assert (~isempty (strfind (have, ['## ' name{1} char(10)])), ['no section for ' name{1} ' (run make docs)']);
%!   end
%! end
%! assert (numel (runs) >= 1);
%! assert (runs(1).name, 'irfbp');

%!test  # the committed page is the generated one (run `make docs` after changing a method or its help)
%! have = fileread (fullfile (docs, 'algorithms.md'));
%! if ~strcmp (have, text)
%!   a = strsplit (have, char (10));  b = strsplit (text, char (10));
%!   n = min (numel (a), numel (b));
%!   k = find (~strcmp (a(1:n), b(1:n)), 1);
%!   if isempty (k), k = n + 1; end
%!   line = @(c) c{min (k, numel (c))};
%!   error ('docs/algorithms.md is out of date (run make docs): line %d is\n  %s\nbut the runs give\n  %s', ...
%!          k, line (a), line (b));
%! end

%!test  # the pictures it names exist, are small, and show what the runs give now
%! names = regexp (text, '\]\(algorithms/([^)]+\.png)\)', 'tokens');
%! names = sort (cellfun (@(c) c{1}, names, 'UniformOutput', false));
%! assert (names, sort ({pics.file}));
%! for p = pics
%!   f = fullfile (docs, 'algorithms', p.file);
%!   assert (exist (f, 'file') == 2, ['missing ' f ' (run make docs)']);
%!   have = imread (f);
%!   if islogical (have), have = 255 * uint8 (have); end
%!   assert (isequal (size (have), size (p.image)), ['out of date (run make docs): ' f]);
%!   d = abs (double (have) - double (p.image));
%!   assert (mean (d(:)) < 0.5, ['out of date (run make docs): ' f]);
%!   info = dir (f);
%!   assert (info.bytes < 65536, f);
%! end

%!test  # the iterative runs record one error and one cost per iteration, the error falls
%! for r = runs(2:end)
%!   assert (numel (r.err), 20, r.name);
%!   assert (numel (r.cost), 20, r.name);
%!   assert (r.err(end) < r.err(1), r.name);
%! end
