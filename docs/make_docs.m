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
use_build ({'sysmatop', 'irgeom'});

fid = fopen (fullfile (docs, 'models.md'), 'w');
fputs (fid, models_markdown ());
fclose (fid);

pictures = fullfile (docs, 'models');
[~, ~] = mkdir (pictures);
for p = model_pictures ()
  imwrite (p.image, fullfile (pictures, p.file));
end
printf ('wrote %s and the pictures in %s\n', fullfile (docs, 'models.md'), pictures);
