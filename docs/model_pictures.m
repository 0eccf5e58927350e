function pics = model_pictures ()
% MODEL_PICTURES  The pictures of docs/models.md, as images.
%
%   pics = model_pictures ()
%
% Generates each model's matrix with sysmatop 'vlm:gensys' from the call
% of model_examples (in a scratch folder holding the files it reads) and
% returns a struct array of the pictures: file (the name under
% docs/models/) and image (uint8 grey levels, as the PNG file holds them).
% The column of the example's pixel is 'vlm:forw' of that pixel alone; the
% sinogram is 'vlm:forw' of the 48 x 48 phantom (model 1: its row iy = 33).
% Needs the plug-ins and demo/ on the path.

  phantom = single (ellipse_phantom (48));
  pics = struct ('file', 'phantom.png', 'image', grey (phantom.'));
  scratch = tempname ();
  mkdir (scratch);
  here = pwd ();
  cd (scratch);                       % the examples name their files without a folder
  unwind_protect
    ex = model_examples ();
    for k = 1:numel (ex)
      model = k - 1;
      e = ex(k);
      for f = 1:rows (e.files)
        write_file (e.files{f, 1}, e.files{f, 2});
      end
      G = sysmatop ('vlm:gensys', eval (e.call), 'row', uint8 ([]), int32 (0));
      [nx, ny] = size (sysmatop ('vlm:mask', G));
      x = phantom;
      if ny == 1
        x = phantom(:, 34);
      end
      e1 = zeros (nx, ny, 'single');
      e1(e.pixel(1) + 1, min (e.pixel(2), ny - 1) + 1) = 1;
      column = sysmatop ('vlm:forw', G, int32 (2), e1, int32 (0));
      sino = sysmatop ('vlm:forw', G, int32 (2), x, int32 (0));
      if model == 0                   % an image: drawn upright
        column = column.';
        sino = sino.';
      end
      pics(end + 1) = struct ('file', sprintf ('m%02d_column.png', model), 'image', grey (column));
      pics(end + 1) = struct ('file', sprintf ('m%02d_sinogram.png', model), 'image', grey (sino));
    end
  unwind_protect_cleanup
    cd (here);
    confirm_recursive_rmdir (false, 'local');
    rmdir (scratch, 's');
  end_unwind_protect
end

function g = grey (v)
  % v(r, c) in 8-bit grey levels, black 0 and white max(v(:)), each element
  % drawn as a block of about 128/size pixels (at most 16).
  v = max (double (v), 0);
  top = max (v(:));
  if top > 0
    v = v / top;
  end
  k = min (max (1, floor (128 ./ size (v))), 16);
  g = uint8 (round (255 * kron (v, ones (k))));
end

function write_file (name, contents)
  fid = fopen (name, 'w');
  if fid < 0
    error ('model_pictures: cannot write %s', name);
  end
  fwrite (fid, contents, 'uint8');
  fclose (fid);
end
