function ex = model_examples ()
% MODEL_EXAMPLES  The geometry of each model's pictures in docs/models.md.
%
%   ex = model_examples ()
%
% One element per model (ex(m + 1) is model m), used both to write the
% reference text and to make its pictures, so the call shown beside a
% picture is the call that made it:
%   call     char, an irgeom call that evaluates to the geometry text
%   pixel    [ix iy], the off-centre pixel whose matrix column is drawn
%   files    n-by-2 cell, {name, contents} of files the call reads (text,
%            or uint8 bytes); the pictures are made in a scratch folder
%            holding them
%   note     char, what to know about this model's pictures ('' if nothing)
%
% Every model sees the same 48 x 48 phantom (demo/ellipse_phantom.m, which
% must be on the path) except model 1, whose image is one row of it. The pixel (33, 14) lies 9.5 pixels right of and 9.5 above
% the image centre.

  pixel = [33 14];
  par = '''nx'', 48, ''ny'', 48, ''nb'', 64, ''na'', 64';
  ring = '''nx'', 48, ''ny'', 48, ''nb'', 48, ''na'', 128';
  fan = [par ', ''orbit'', 360, ''ray_spacing'', 1.5, ''src_det_dis'', 120, ''obj2det_x'', 48'];
  % Model 1: a five-bin response for pixel 0, moved one bin further for
  % each of the other 47 pixels.
  response = {'response.txt', sprintf('0 5 0.0625 0.25 0.375 0.25 0.0625\n(47)\n')};
  % Model 12's support is the phantom's outline, read from an image file.
  % A binary PGM holds the rows iy one after the other, ix fastest: the
  % mask's own order.
  mask = uint8 (ellipse_phantom (48) > 0);
  body = {'body.pgm', [uint8(sprintf('P5\n48 48\n255\n')), mask(:).']};
  c = {
    '0',  '''nx'', 48, ''psf'', [1 4 6 4 1]'' * [1 2 1] / 64', {}, ...
          'The output is an image: shown upright (x to the right, y up), not as bins by angles.'
    '1',  '''nx'', 48, ''nb'', 52, ''file'', ''response.txt''', response, ...
          ['The image is one row of the phantom (iy = 33, through the two small hot spots) and the ' ...
           'output one angle of 52 bins; the pixel drawn is ix = 33. The response file response.txt reads:']
    '2',  [par ', ''tiny'', 0.01'], {}, ''
    '3',  [ring ', ''subdivide'', 3, ''pixel_size'', 1, ''ring_radius'', 40'], {}, ''
    '4',  [par ', ''orbit'', 360, ''orbit_start'', 0, ''pixel_size'', 1, ''ray_size'', 1, ' ...
           '''hole_length'', 8, ''rot_rad_x'', 36, ''rot_rad_y'', 28'], {}, ''
    '5',  [par ', ''orbit'', 180, ''orbit_start'', 0, ''pixel_size'', 1, ''ray_spacing'', 1, ''tri_width'', 2'], {}, ''
    '6',  [ring ', ''pixel_size'', 1, ''ring_rad'', 40'], {}, ''
    '7',  [ring ', ''pixel_size'', 1, ''ring_radius'', 40'], {}, ''
    '8',  [par ', ''orbit'', 360, ''pixel_size'', 1, ''ray_spacing'', 1.5, ''src_det_dis'', 120, ' ...
           '''obj2det_x'', 48, ''obj2det_y'', 40'], {}, ''
    '9',  par, {}, ''
    '10', [par ', ''orbit'', 360, ''obj2det_x'', 40, ''obj2det_y'', 30'], {}, ''
    '11', par, {}, ''
    '12', [par ', ''orbit'', 360, ''fwhm_detector'', 1, ''fwhm_collimator0'', 1, ''fwhm_slope'', 0.1, ' ...
           '''fwhm_factor'', 1.5, ''obj2det_x'', 40, ''obj2det_y'', 30, ''support'', ''file body.pgm'''], body, ...
          ['The support is read from the image file body.pgm (a binary PGM of 48 x 48 bytes, non-zero ' ...
           'inside the phantom''s outline), which the picture script writes.']
    '13', fan, {}, ''
    '14', fan, {}, ''
    '15', fan, {}, ''
    '16', fan, {}, ''
    '17', fan, {}, ''
    '18', fan, {}, ''
  };
  ex = struct ('call', {}, 'pixel', {}, 'files', {}, 'note', {});
  for k = 1:rows (c)
    ex(k).call = sprintf ('irgeom (%s, %s)', c{k, 1}, c{k, 2});
    ex(k).pixel = pixel;
    ex(k).files = reshape (c{k, 3}, [], 2);
    ex(k).note = c{k, 4};
  end
end
