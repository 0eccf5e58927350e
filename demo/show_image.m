function show_image (i, n, img, name, clim)
  % Draws image img(ix, iy) upright as panel i of n in a row, in grey levels
  % between clim(1) and clim(2) (default: its own range).
  subplot (1, n, i);
  if nargin < 5
    clim = [min(img(:)), max(img(:))];
  end
  if clim(2) <= clim(1)
    clim(2) = clim(1) + 1;
  end
  imagesc (img.', clim);
  axis image;
  set (gca (), 'xtick', [], 'ytick', []);   % a hidden axis would hide the title too
  colormap (gray (256));
  title (name);
end
