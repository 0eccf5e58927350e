function rgb = conventions_picture ()
% CONVENTIONS_PICTURE  The picture of docs/conventions.md, as an RGB image.
%
%   rgb = conventions_picture ()
%
% Three panels side by side, each made with the plug-ins: a 41 x 41 image
% drawn upright (ix across to the right, iy down) holding four single
% pixels, the centre (white), ix + 10 (red), iy + 10 (green) and
% (ix + 10, iy - 10) (blue); then their parallel-beam sinogram (model 2)
% and their fan-beam sinogram (model 14, arc detector, magnification 2),
% 72 angles over 360 degrees from left to right and bins from top to
% bottom. Grey lines mark the image centre, the centre bin and the angles
% 0, 90, 180 and 270 degrees. rgb is uint8, rows x columns x 3.

  n = 41;  c = 21;                      % the centre pixel, counted from 1
  pixels = [0 0; 10 0; 0 10; 10 -10];   % offsets (ix, iy) from the centre
  colour = [1 1 1; 1 0.25 0.25; 0.25 1 0.25; 0.35 0.35 1];
  img = zeros (n, n, 3);
  for p = 1:4
    img(c + pixels(p, 2), c + pixels(p, 1), :) = colour(p, :);   % row iy, column ix
  end
  img = mark (img, c, c);
  panels = {img};
  geoms = {irgeom(2, 'nx', n, 'nb', 61, 'na', 72, 'orbit', 360, 'support', 'all'), ...
           irgeom(14, 'nx', n, 'nb', 61, 'na', 72, 'orbit', 360, 'src_det_dis', 400, 'obj2det_x', 200, ...
                  'support', 'all')};
  for g = geoms
    P = irprojector (g{1}, 'threads', 1);
    nb = P.nb;
    sino = zeros (nb, 72, 3);
    for p = 1:4
      x = zeros (n);
      x(c + pixels(p, 1), c + pixels(p, 2)) = 1;
      y = P * x;
      y = y / max (y(:));
      sino = max (sino, reshape (y(:) * colour(p, :), nb, 72, 3));
    end
    panels{end + 1} = mark (sino, (nb + 1) / 2, [1 19 37 55]);
  end
  gap = 8;
  k = [6 4 4];                          % screen pixels per image pixel or bin
  rows = 246;
  rgb = zeros (rows, 0, 3);
  for i = 1:numel (panels)
    a = panels{i};
    big = zeros (rows, k(i) * size (a, 2), 3);
    for ch = 1:3
      big(1:k(i) * size (a, 1), :, ch) = kron (a(:, :, ch), ones (k(i)));
    end
    rgb = [rgb, big, 0.15 * ones(rows, gap, 3)];
  end
  rgb = uint8 (round (255 * rgb(:, 1:end - gap, :)));
end

function a = mark (a, row, cols)
  % Grey lines along one row and down the given columns, under the tracks.
  grey = 0.3;
  for ch = 1:3
    a(row, :, ch) = max (a(row, :, ch), grey);
    a(:, cols, ch) = max (a(:, cols, ch), grey);
  end
end
