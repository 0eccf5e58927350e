% docs/models.md against what it is generated from: the committed text must
% be what docs/models_markdown.m writes from the key table now, its pictures
% what the plug-ins make now, and the calls it shows must still be accepted
% by irgeom.

%!function docs = docs_dir ()
%!  docs = getenv ('DOCS_DIR');
%!  addpath (docs);
%!  addpath (getenv ('DEMO_DIR'));

%!function s = line_of (c, k)
%!  if k <= numel (c), s = c{k}; else, s = '<end of file>'; end

%!test  # the committed reference is the generated one (run `make docs` after changing the table)
%! docs = docs_dir ();
%! want = models_markdown ();
%! have = fileread (fullfile (docs, 'models.md'));
%! if ! strcmp (have, want)
%!   a = strsplit (have, "\n");  b = strsplit (want, "\n");
%!   n = min (numel (a), numel (b));
%!   k = find (! strcmp (a(1:n), b(1:n)), 1);
%!   if isempty (k), k = n + 1; end
%!   error ('docs/models.md is out of date (run make docs): line %d is\n  %s\nbut the table gives\n  %s', ...
%!          k, line_of (a, k), line_of (b, k));
%! end

%!test  # the pictures it names are the ones the plug-ins make now, in small PNG files
%! docs = docs_dir ();
%! text = fileread (fullfile (docs, 'models.md'));
%! names = regexp (text, '\]\(models/([^)]+\.png)\)', 'tokens');
%! names = sort (cellfun (@(c) c{1}, names, 'UniformOutput', false));
%! pics = model_pictures ();
%! assert (names, sort ({pics.file}));
%! assert (numel (pics), 1 + 2 * 19);
%! for p = pics
%!   f = fullfile (docs, 'models', p.file);
%!   assert (exist (f, 'file') == 2, ['missing ' f]);
%!   have = imread (f);
%!   if islogical (have), have = 255 * uint8 (have); end   % two grey levels are stored as one bit
%!   assert (isequal (have, p.image), ['out of date (run make docs): ' f]);
%!   info = dir (f);
%!   assert (info.bytes < 16384, f);
%! end

%!test  # the calls beside the pictures are valid geometry texts of their models
%! docs_dir ();
%! ex = model_examples ();
%! assert (numel (ex), 19);
%! scratch = tempname ();  mkdir (scratch);  here = pwd ();
%! cd (scratch);   % irgeom checks that the files a call names exist
%! unwind_protect
%!   for k = 1:19
%!     for f = 1:rows (ex(k).files)
%!       fid = fopen (ex(k).files{f, 1}, 'w');  fwrite (fid, ex(k).files{f, 2}, 'uint8');  fclose (fid);
%!     end
%!     g = eval (ex(k).call);
%!     first = deblank (g(:, 1).');
%!     assert (first(first ~= 0), sprintf ('system %d', k - 1));
%!   end
%! unwind_protect_cleanup
%!   cd (here);
%!   confirm_recursive_rmdir (false, 'local');
%!   rmdir (scratch, 's');
%! end_unwind_protect
