function tab = irgeom_table (model)
% IRGEOM_TABLE  The key table of the nineteen geometry models.
%
%   tab = irgeom_table ()
%   t = irgeom_table (model)
%
% One table describes every geometry model that irgeom builds, sysmatop
% generates and the on-the-fly projector applies. irgeom checks and writes
% geometry texts from it, irgeom (model) prints it, and the model
% documentation is generated from it.
%
% Input:
%   model  (optional) double scalar, 0 to 18: return only that model's entry
%
% Output: a struct array with one element per model (tab(m + 1) is model m):
%   model    double, the model number (the 'system' key of the text)
%   unit     char, the name the model reports under in diagnostics ('sys02')
%   title    char, one line: what scanner or operator the model describes
%   layout   char, how the sinogram is laid out: angles and bins
%   keys     struct array, one element per key the model reads:
%     key       char, the key as written in the geometry text
%     required  logical, true when the text must give it
%     default   char, the value used when the key is absent ('' if required)
%     unit      char, 'pixels', 'bins', 'degrees', 'length' (the unit of
%               pixel_size), 'count' or '' (a pure number)
%     type      char, 'int', 'real', 'reals' (a list), 'text' or 'psf'
%     count     double, number of values for 'reals' (0: one per angle, na)
%     valid     char, the values the model accepts: '>0', '>=0', '>=1',
%               '~=0', '+-1' (1 or -1), 'a..b' (a whole number from a to
%               b, where b may be a key such as nb), 'even', '0' (only 0),
%               or '' (any value of the type); irgeom checks them
%     meaning   char, one line
%     fill      char, what irgeom writes when the caller gives no value
%               ('' writes nothing; the plug-in then uses the default)
%   length_scale  char, the 'scale' that makes G*x the line integral in the
%            unit of pixel_size, an expression of the keys (irgeom's
%            'units', 'length'); '' where the model has no such meaning
%   gx_unit  char, what one unit of G*x is: L stands for the line integral
%            in the unit of pixel_size, s for the 'scale' key
% Every model also reads 'system' (the model number, written by irgeom).
%
% Example:
%   tab = irgeom_table ();
%   fprintf ('%d models; model 2 reads %d keys\n', numel (tab), numel (tab(3).keys));
%   t = irgeom_table (13);
%   disp (t.title);
%
% See also: irgeom, irsystem, irprojector

  % The table is built once per session: it is read on every irgeom,
  % irsystem and irprojector call.
  persistent cache
  if isempty (cache)
    cache = build_table ();
  end
  tab = cache;
  if nargin > 0
    if ~(isnumeric (model) && isscalar (model) && any (model == 0:18))
      error ('irplug:badModel', 'irgeom_table: model must be a number from 0 to 18');
    end
    tab = tab(model + 1);
  end
end

function tab = build_table ()
  % Every model's entry, from the glossary and the model lists below.
  % The meaning, unit and type of every key, shared by the models that read
  % it. Models that give a key a meaning of their own override it below.
  g = glossary ();

  req = '';   % marks a required key in the model lists below
  sizes = {'nx', req, 'ny', 'nx', 'nb', req, 'na', req};
  sup = {'support', 'ellipse 0 0 nx/2-2 ny/2-2'};
  parallel_common = {'offset_even', '0', 'offset_odd', 'offset_even', 'center_x', '0', 'center_y', '0', ...
                     'bin_min', '0', 'bin_max', 'nb', 'flip_y', '1'};
  fan = {'orbit', '180', 'orbit_start', '0', 'pixel_size', '1', 'ray_spacing', 'pixel_size', ...
         'strip_width', 'ray_spacing', 'bin_min', '0', 'bin_max', 'nb'};
  orbit_xy = {'obj2det_x', 'max(nx, ny)', 'obj2det_y', 'obj2det_x'};
  parallel_layout = ['na angles, angle ia = ia*orbit/na + orbit_start degrees (ia = 0 .. na-1); ' ...
                     'nb parallel bins ray_spacing apart, centred on the rotation centre'];
  ring_layout = ['na angles ia*180/na degrees; nb bins (nb even) are lines between detectors on the ring, ' ...
                 'half a bin apart between even and odd angles'];
  depth_layout = ['na camera angles ia*orbit/na + orbit_start degrees; nb bins ray_spacing apart on a ' ...
                  'camera whose distance from the rotation centre follows the orbit'];
  fan_layout = ['na source angles ia*orbit/na + orbit_start degrees; nb bins ray_spacing apart on the %s ' ...
                'detector, seen from the source src_det_dis away'];

  m = cell (19, 4);   % title, layout, key list, overrides
  m(1, :) = {'image-domain blur by a point-spread function given in the text (optionally periodic in x)', ...
             'no angles: the output is an image of the same size (nb = nx, na = ny)', ...
             {'nx', req, 'ny', 'nx', 'xperiodic', '0', 'yperiodic', '0', 'scale', '1', 'psf', req, sup{:}}, {}};
  m(2, :) = {'one-dimensional response read from a file, one entry per pixel, with repeat counts', ...
             'one angle: ny = na = 1; nb bins', ...
             {'nx', req, 'ny', '1', 'nb', 'nx', 'na', '1', 'scale', '1', 'file', req, 'support', 'all'}, ...
             {'support', ['pixels that are unknowns, as in the other models; pixel 0 must be one (the ' ...
                          'response file is read from its start for pixel 0), so irgeom writes ''all''']}};
  m(3, :) = {['parallel beam, strip integrals of the square pixel''s footprint over each detector strip ' ...
              '(line integrals when strip_width is 0)'], ...
             [parallel_layout '; the angles key lists the angles instead'], ...
             {sizes{:}, 'scale', '1', 'angles', 'from orbit and orbit_start', 'orbit', '180', 'orbit_start', '0', parallel_common{:}, ...
              'pixel_size', '1', 'ray_spacing', 'pixel_size', 'strip_width', 'ray_spacing', 'tiny', '0', sup{:}}, ...
             {'scale', 'factor on the weights: scale*(ray_spacing/strip_width)/na; unused for line integrals'}};
  m(4, :) = {'detector ring (PET) with interleaved even and odd angles; each pixel subdivided into points', ...
             ring_layout, ...
             {'nx', req, 'ny', req, 'nb', req, 'na', req, 'subdivide', req, 'pixel_size', req, ...
              'ring_radius', req, 'scale', '1', sup{:}}, {}};
  m(5, :) = {['rotating camera behind a parallel-hole collimator (SPECT): aperture angle of the hole seen ' ...
              'from the pixel; orbit with two radii'], ...
             'na camera angles ia*orbit/na + orbit_start degrees; nb holes ray_size apart', ...
             {'nx', req, 'ny', req, 'nb', req, 'na', req, 'orbit', req, 'orbit_start', req, 'pixel_size', req, ...
              'ray_size', req, 'hole_length', req, 'rot_rad_x', req, 'rot_rad_y', req, 'scale', '1', 'tiny', '0', ...
              sup{:}}, ...
             {'scale', 'factor on the weights, divided by 2*pi*na'}};
  m(6, :) = {'parallel beam, triangular detector response of half width tri_width integrated over each bin', ...
             parallel_layout, ...
             {'nx', req, 'ny', req, 'nb', req, 'na', req, 'orbit', req, 'orbit_start', req, 'pixel_size', req, ...
              'ray_spacing', req, 'tri_width', req, 'scale', '1', parallel_common{:}, sup{:}}, ...
             {'scale', 'factor on the weights, divided by na*pixel_size^2 (0 is refused)'; ...
              'offset_even', 'radial shift of even angles (only 0 is implemented)'; ...
              'offset_odd', 'radial shift of odd angles (only 0 is implemented)'}};
  m(7, :) = {'detector ring with even and odd angles, weight at the pixel centre (reports that it is untested)', ...
             [ring_layout '; the angles key lists the angles instead'], ...
             {sizes{:}, 'scale', '1', 'angles', 'from orbit and orbit_start', 'orbit', '180', 'orbit_start', '0', 'pixel_size', '1', ...
              'ring_rad', req, sup{:}}, ...
             {'scale', 'read and not used: the weights are scaled by 1/pi'}};
  m(8, :) = {'detector ring with even and odd angles, strip integrals of the pixel''s footprint (warns: truncated projections)', ...
             ring_layout, ...
             {'nx', req, 'ny', req, 'nb', req, 'na', req, 'pixel_size', req, 'ring_radius', req, 'scale', '1', sup{:}}, ...
             {'scale', 'factor on the weights times pixel_size over the chord between neighbouring detectors'}};
  m(9, :) = {'fan beam on a flat detector, footprint of the parallel pixel shifted by the fan geometry; elliptical orbit', ...
             sprintf(fan_layout, 'flat'), ...
             {'nx', '128', 'ny', 'nx', 'nb', req, 'na', req, 'scale', '1', 'orbit', '180', 'orbit_start', '0', ...
              'pixel_size', req, 'ray_spacing', 'pixel_size', 'strip_width', 'ray_spacing', 'fan_sign', '1', ...
              'src_det_dis', req, 'bin_min', '0', 'bin_max', 'nb', orbit_xy{:}, sup{:}}, ...
             {'scale', 'factor on the weights times pixel_size; 0 gives pixel_size^2/strip_width'}};
  m(10, :) = {'parallel beam, linear interpolation of the pixel centre''s projection between the two nearest bins', ...
              parallel_layout, ...
              {sizes{:}, 'scale', '1', 'orbit', '180', 'orbit_start', '0', parallel_common{:}, 'pixel_size', '1', ...
               'ray_spacing', 'pixel_size', 'tiny', '0', 'stretch', '1 1', sup{:}}, ...
              {'scale', 'factor on the weights times pi/(ray_spacing/pixel_size)^2; 0 gives pi/na/ray_spacing'}};
  m(11, :) = {'rotating camera with a depth-dependent Gaussian response read from a table (SPECT); elliptical orbit', ...
              depth_layout, ...
              {sizes{:}, 'scale', '1', 'orbit', '180', 'orbit_start', '0', 'center_x', '0', 'center_y', '0', ...
               'bin_min', '0', 'bin_max', 'nb', 'pixel_size', '1', 'ray_spacing', 'pixel_size', orbit_xy{:}, sup{:}}, ...
              {}};
  m(12, :) = {'parallel beam, weight 1 in the bin nearest to the pixel centre''s projection', ...
              parallel_layout, ...
              {sizes{:}, 'scale', '1', 'orbit', '180', 'orbit_start', '0', parallel_common{:}, 'pixel_size', '1', ...
               'ray_spacing', 'pixel_size', sup{:}}, {}};
  m(13, :) = {['rotating camera with a depth-dependent Gaussian response integrated over each bin (SPECT); ' ...
               'elliptical orbit'], ...
              depth_layout, ...
              {sizes{:}, 'scale', '1', 'orbit', '180', 'orbit_start', '0', 'center_x', '0', 'center_y', '0', ...
               'bin_min', '0', 'bin_max', 'nb', 'pixel_size', '1', 'ray_spacing', 'pixel_size', ...
               'fwhm_detector', '0', 'fwhm_collimator0', '0', 'fwhm_slope', '0', 'fwhm_factor', '1', ...
               'obj2det_x', 'max(nx, ny)*pixel_size', 'obj2det_y', 'obj2det_x', sup{:}}, ...
              {'scale', 'factor on the weights, divided by na (must stay positive)'}};
  fan_scale = {'scale', 'must be 0 for strip integrals (irgeom writes 0); ignored for line integrals'};
  flips_real = {'flip_x', '1', 'flip_y', '1'};
  m(14, :) = {'fan beam, flat detector: trapezoid footprint of the projected pixel corners; strip or line integrals', ...
              sprintf(fan_layout, 'flat'), ...
              {sizes{:}, fan{:}, 'tiny', '0', 'scale', '1', 'channel_offset', '0', 'source_offset', '0', ...
               'center_x', '0', 'center_y', '0', flips_real{:}, 'src_det_dis', req, orbit_xy{:}, sup{:}}, ...
              [fan_scale; {'tiny', 'read and not used'}]};
  m(15, :) = {'fan beam, arc detector: trapezoid footprint of the projected pixel corners; strip or line integrals', ...
              sprintf(fan_layout, 'arc'), ...
              {sizes{:}, 'orbit', '360', fan{3:end}, 'scale', '1', 'channel_offset', '0', 'source_offset', '0', ...
               'center_x', '0', 'center_y', '0', flips_real{:}, 'src_det_dis', req, orbit_xy{:}, sup{:}}, ...
              fan_scale};
  m(16, :) = {'fan beam, flat detector: footprint height from the ray through each bin centre', ...
              sprintf(fan_layout, 'flat'), ...
              {sizes{:}, fan{:}, 'tiny', '0', 'scale', '1', 'source_offset', '0', 'src_det_dis', req, ...
               orbit_xy{:}, sup{:}}, ...
              [fan_scale; {'tiny', 'read and not used'}]};
  m(17, :) = {'fan beam, arc detector: footprint height from the ray through each bin centre', ...
              sprintf(fan_layout, 'arc'), m{15, 3}, fan_scale};
  m(18, :) = {'fan beam, flat detector: separate footprint heights at the two sides of the footprint', ...
              sprintf(fan_layout, 'flat'), m{16, 3}, m{16, 4}};
  m(19, :) = {'fan beam, arc detector: separate footprint heights at the two sides of the footprint', ...
              sprintf(fan_layout, 'arc'), m{15, 3}, fan_scale};
  fill = {'scale', '0'};   % models 13 to 18: the plug-in's own default 1 fails for strip integrals

  % Valid values a model narrows beyond the glossary's: key, valid (see
  % valid_text in irgeom).
  ring_nb = {'nb', 'even'};
  narrow = cell (19, 1);
  narrow{4} = ring_nb;
  narrow{6} = {'scale', '~=0'; 'offset_even', '0'; 'offset_odd', '0'};
  narrow([7 8]) = {ring_nb};
  narrow{13} = {'scale', '>0'};

  % What one unit of G*x is with the key values given, and the 'scale' that
  % makes G*x the line integral in the unit of pixel_size ('units',
  % 'length'), as an expression of the keys; '' where it has no meaning,
  % with the reason in place of the unit. L is the line integral in the
  % unit of pixel_size, s the 'scale' key.
  no_rays = 'units ''length'' has no meaning: ';
  per_bin = 'pixel_size^2/ray_spacing';
  units = {
    '', [no_rays 'an image-domain blur has no rays; G*x is the image blurred by the psf, times scale']
    '', [no_rays 'the responses are the numbers of the file, times scale']
    '0', 'strip_width 0: L; otherwise s*L*ray_spacing/(pixel_size^2*na), and L when s = 0'
    '', [no_rays 'the ring''s weights are sums over points of each subdivided pixel, times scale']
    '', [no_rays 'the weight is the aperture angle (radians) of the hole seen from the pixel, times scale/(2*pi*na)']
    'na*pixel_size^4/ray_spacing', 's*L*ray_spacing/(na*pixel_size^4)'
    '', [no_rays 'the ring''s weights are fixed at 1/pi of the pixel centre''s share (scale is not used)']
    '', [no_rays 'a ring''s bins are lines between detectors, not equally spaced; G*x is scale*pixel_size/(detector chord) times the strip integrals']
    '1', 's*L; with s = 0, L*pixel_size/strip_width'
    'ray_spacing/pi', 's*pi*L/ray_spacing; with s = 0, pi*L/(na*pixel_size^2)'
    per_bin, 's*L*ray_spacing/pixel_size^2, spread by the depth-dependent response'
    per_bin, 's*L*ray_spacing/pixel_size^2'
    ['na*' per_bin], 's*L*ray_spacing/(na*pixel_size^2), spread by the depth-dependent response'
    '0', 'L; s must be 0 for strip integrals and is not used for line integrals'
  };
  units(15:19, :) = repmat (units(14, :), 5, 1);

  tab = struct ('model', {}, 'unit', {}, 'title', {}, 'layout', {}, 'keys', {}, 'length_scale', {}, 'gx_unit', {});
  for k = 1:19
    list = m{k, 3};
    over = m{k, 4};
    keys = struct ('key', {}, 'required', {}, 'default', {}, 'unit', {}, 'type', {}, 'count', {}, ...
                   'valid', {}, 'meaning', {}, 'fill', {});
    for i = 1:2:numel (list)
      name = list{i};
      e = g.(name);
      e.key = name;
      e.required = isempty (list{i + 1});
      e.default = list{i + 1};
      e.fill = '';
      if strcmp (name, 'support') && strcmp (e.default, 'all')
        e.fill = 'all';
      elseif strcmp (name, 'support')
        e.fill = 'ellipse';   % irgeom writes the default ellipse, so no warning is printed
      elseif strcmp (name, 'ny') && ~strcmp (e.default, 'nx')
        e.fill = e.default;   % model 1: the driver's own default for ny is nx
      elseif k >= 14 && strcmp (name, fill{1})
        e.fill = fill{2};
        e.default = '0';
      end
      if ~isempty (over)
        j = find (strcmp (over(:, 1), name));
        if ~isempty (j)
          e.meaning = over{j, 2};
        end
      end
      if ~isempty (narrow{k})
        j = find (strcmp (narrow{k}(:, 1), name));
        if ~isempty (j)
          e.valid = narrow{k}{j, 2};
        end
      end
      keys(end + 1) = orderfields (e, keys);
    end
    tab(k) = struct ('model', k - 1, 'unit', sprintf ('sys%02d', k - 1), 'title', m{k, 1}, ...
                     'layout', m{k, 2}, 'keys', keys, 'length_scale', units{k, 1}, 'gx_unit', units{k, 2});
  end
end

function g = glossary ()
  % unit, type, count, valid values (see valid_text) and meaning of every key.
  d = {
    'nx',          'pixels',  'int',   1, '>=1',        'image columns (first array dimension)'
    'ny',          'pixels',  'int',   1, '>=1',        'image rows (second array dimension)'
    'nb',          'bins',    'int',   1, '>=1',        'radial bins per angle (first sinogram dimension)'
    'na',          'count',   'int',   1, '>=1',        'number of projection angles (second sinogram dimension)'
    'support',     '',        'text',  1, '',           ['pixels that are unknowns: ''all'', ''ellipse cx cy rx ry'', ' ...
                                           '''rect cx cy wx wy'' (pixels, centre relative to the image centre) ' ...
                                           'or ''file name'' (a mask image file, such as a binary PGM)']
    'scale',       '',        'real',  1, '',           'factor on every weight'
    'angles',      'degrees', 'reals', 0, '',           'the projection angles, one per angle (replaces orbit and orbit_start)'
    'orbit',       'degrees', 'real',  1, '',           'angular range covered by the na angles'
    'orbit_start', 'degrees', 'real',  1, '',           'first angle'
    'pixel_size',  'length',  'real',  1, '>0',         'pixel width; the other lengths are in its unit'
    'ray_spacing', 'length',  'real',  1, '>0',         'distance between neighbouring bin centres (fan beams: along the detector)'
    'strip_width', 'length',  'real',  1, '>=0',        'width of one bin''s detector strip; 0 gives line integrals'
    'offset_even', 'bins',    'real',  1, '',           'radial shift of the even angles'
    'offset_odd',  'bins',    'real',  1, '',           'radial shift of the odd angles'
    'center_x',    'pixels',  'real',  1, '',           'rotation centre to the right of the image centre'
    'center_y',    'pixels',  'real',  1, '',           'rotation centre above the image centre'
    'bin_min',     'bins',    'int',   1, '0..nb',      'first bin used (bins below get no weights)'
    'bin_max',     'bins',    'int',   1, 'bin_min..nb','one past the last bin used'
    'flip_x',      '',        'real',  1, '+-1',        '+1 or -1: direction of the image x axis'
    'flip_y',      '',        'real',  1, '+-1',        '+1 or -1: direction of the image y axis'
    'tiny',        '',        'real',  1, '>=0',        'tolerance added when bin bounds are rounded'
    'src_det_dis', 'length',  'real',  1, '>0',         'distance from the source to the detector; the source is src_det_dis - obj2det from the rotation centre'
    'obj2det_x',   'length',  'real',  1, '>0',         'orbit half axis along x: rotation centre to detector (a length, like pixel_size)'
    'obj2det_y',   'length',  'real',  1, '>0',         'orbit half axis along y: rotation centre to detector (a length, like pixel_size)'
    'source_offset', 'length', 'real', 1, '',           'lateral shift of the source'
    'channel_offset', 'bins', 'real',  1, '',           'shift of the detector channels'
    'fan_sign',    '',        'real',  1, '+-1',        '+1 or -1: orientation of the fan'
    'stretch',     '',        'reals', 2, '~=0',        'stretch factors of the x and y axes'
    'ring_radius', 'length',  'real',  1, '>0',         'radius of the detector ring'
    'ring_rad',    'length',  'real',  1, '>0',         'radius of the detector ring'
    'subdivide',   'count',   'int',   1, '1..8',       'each pixel is sampled at subdivide x subdivide points (1 to 8)'
    'ray_size',    'length',  'real',  1, '>0',         'width of a collimator hole (one bin)'
    'hole_length', 'length',  'real',  1, '>0',         'length of the collimator holes'
    'rot_rad_x',   'length',  'real',  1, '>0',         'orbit half axis along x: rotation centre to the collimator face'
    'rot_rad_y',   'length',  'real',  1, '>0',         'orbit half axis along y: rotation centre to the collimator face'
    'tri_width',   'length',  'real',  1, '>0',         'half width of the triangular detector response'
    'fwhm_detector', 'length', 'real', 1, '>=0',        'intrinsic detector resolution (FWHM)'
    'fwhm_collimator0', 'length', 'real', 1, '>=0',        'collimator resolution (FWHM) at the collimator face'
    'fwhm_slope',  '',        'real',  1, '>=0',        'growth of the collimator FWHM per unit depth'
    'fwhm_factor', '',        'real',  1, '>0',         'bins are kept out to fwhm_factor x FWHM on each side'
    'xperiodic',   '',        'int',   1, '0..1',       '1: the image wraps around in x'
    'yperiodic',   '',        'int',   1, '0',          '1: the image wraps around in y (only 0 is implemented)'
    'file',        '',        'text',  1, '',           ['response file: lines ''start n r_0 ... r_(n-1)'' per pixel, ' ...
                                           '''(N)'' repeats the last response N times, one bin further each']
    'psf',         '',        'psf',   1, '',           ['point-spread function: an npx-by-npy matrix (both odd), element ' ...
                                           '(px, py) the weight at offset (px - (npx+1)/2, py - (npy+1)/2)']
  };
  g = struct ();
  for i = 1:size (d, 1)
    g.(d{i, 1}) = struct ('unit', d{i, 2}, 'type', d{i, 3}, 'count', d{i, 4}, 'valid', d{i, 5}, 'meaning', d{i, 6});
  end
end
