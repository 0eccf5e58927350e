% Remakes docs/models.md and its pictures (run by `make docs`, after the
% build): the reference text from the models' key table (models_markdown)
% and per model the matrix column of one off-centre pixel and the sinogram
% of a small phantom, generated with the plug-ins from the geometry texts
% of docs/model_examples.m (model_pictures).
%
% The pictures are written with imwrite (no plotting toolkit needed).
docs = fileparts (mfilename ('fullpath'));
root = fileparts (docs);
addpath (docs);
addpath (fullfile (root, 'demo'));     % the phantom, and the plug-ins' folder
use_build ({'sysmatop', 'irgeom', 'penaltydiff'});

fid = fopen (fullfile (docs, 'models.md'), 'w');
fputs (fid, models_markdown ());
fclose (fid);

pictures = fullfile (docs, 'models');
[~, ~] = mkdir (pictures);
for p = model_pictures ()
  imwrite (p.image, fullfile (pictures, p.file));
end
printf ('wrote %s and the pictures in %s\n', fullfile (docs, 'models.md'), pictures);

% The picture of docs/conventions.md (axes, angles and bins).
imwrite (conventions_picture (), fullfile (docs, 'conventions.png'));
printf ('wrote %s\n', fullfile (docs, 'conventions.png'));

% docs/algorithms.md: every reconstruction function of the toolbox on the
% modified Shepp-Logan phantom (algorithm_runs), the page and its pictures
% (algorithms_markdown); the seconds per iteration are printed, not written.
runs = algorithm_runs ();
[text, pics] = algorithms_markdown (runs);
fid = fopen (fullfile (docs, 'algorithms.md'), 'w');
fputs (fid, text);
fclose (fid);
pictures = fullfile (docs, 'algorithms');
[~, ~] = mkdir (pictures);
for p = pics
  imwrite (p.image, fullfile (pictures, p.file));
end
printf ('wrote %s and the pictures in %s\n', fullfile (docs, 'algorithms.md'), pictures);
printf ('%-8s %10s %10s %10s %14s\n', 'method', 'error 1', 'error 5', 'error 20', 's/iteration');
for r = runs
  e = r.err([1, min(5, end), end]);
  printf ('%-8s %10.4f %10.4f %10.4f %14.4f\n', r.name, e, mean (r.seconds));
end
