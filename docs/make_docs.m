% Remakes docs/models.md and its pictures (run by `make docs`, after the
% build): the reference text from the models' key table, and per model the
% matrix column of one off-centre pixel and the sinogram of a small
% phantom, generated with sysmatop 'vlm:gensys' and 'vlm:forw' from the
% geometry texts of docs/model_examples.m.
%
% The pictures are written with imwrite (no plotting toolkit needed):
% grey levels from 0 to the largest value, enlarged by whole factors.
1;

function write_picture (file, v)
  % v(r, c) as an 8-bit grey PNG, black 0 and white max(v(:)), each element
  % drawn as a block of about 128/size pixels (at most 16).
  v = max (double (v), 0);
  top = max (v(:));
  if top > 0
    v = v / top;
  end
  k = min (max (1, floor (128 ./ size (v))), 16);
  v = kron (v, ones (k));
  imwrite (uint8 (round (255 * v)), file);
end

function write_file (name, contents)
  fid = fopen (name, 'w');
  if fid < 0
    error ('make_docs: cannot write %s', name);
  end
  fwrite (fid, contents, 'uint8');
  fclose (fid);
end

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
phantom = single (ellipse_phantom (48));
write_picture (fullfile (pictures, 'phantom.png'), phantom.');

scratch = tempname ();
mkdir (scratch);
here = pwd ();
cd (scratch);                         % the examples name their files without a folder
unwind_protect
  ex = model_examples ();
  for k = 1:numel (ex)
    model = k - 1;
    e = ex(k);
    for f = 1:rows (e.files)
      write_file (e.files{f, 1}, e.files{f, 2});
    end
    g = eval (e.call);
    G = sysmatop ('vlm:gensys', g, 'row', uint8 ([]), int32 (0));
    [nx, ny] = size (sysmatop ('vlm:mask', G));
    x = phantom;
    if ny == 1
      x = phantom(:, 34);             % model 1: the row iy = 33
    end
    e1 = zeros (nx, ny, 'single');
    e1(e.pixel(1) + 1, min (e.pixel(2), ny - 1) + 1) = 1;
    column = sysmatop ('vlm:forw', G, int32 (2), e1, int32 (0));
    sino = sysmatop ('vlm:forw', G, int32 (2), x, int32 (0));
    if model == 0                     % an image: drawn upright
      column = column.';
      sino = sino.';
    end
    write_picture (fullfile (pictures, sprintf ('m%02d_column.png', model)), column);
    write_picture (fullfile (pictures, sprintf ('m%02d_sinogram.png', model)), sino);
    printf ('model %2d: %d x %d image, %d x %d sinogram, %d weights\n', model, nx, ny, ...
            rows (sino), columns (sino), nnz (column));
  end
unwind_protect_cleanup
  cd (here);
  confirm_recursive_rmdir (false, 'local');
  rmdir (scratch, 's');
end_unwind_protect
printf ('wrote %s and the pictures in %s\n', fullfile (docs, 'models.md'), pictures);
