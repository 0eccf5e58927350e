function [x, info] = irfbp (g, y, varargin)
% IRFBP  Filtered back projection of parallel-beam and fan-beam sinograms.
%
%   x = irfbp (g, y)
%   x = irfbp (g, y, 'option', value, ...)
%   [x, info] = irfbp (...)
%
% Reconstructs an image from line-integral data in one pass: each
% projection is filtered with a ramp filter (times a window), weighted by
% the angle it stands for, and back projected. The result is in the units
% of the image: FBP of line integrals of an object of attenuation mu (per
% unit of length, lengths in the unit of pixel_size) returns mu.
%
% Parallel-beam geometries (models 2, 5, 9 and 11) are filtered and back
% projected as they are; models 11 (nearest bin) and 2 with line integrals
% (strip_width 0) back project through model 9 (linear interpolation) of
% the same scanner, since their own weights leave streaks of a few
% percent (model 2 with an 'angles' list keeps its own). Fan-beam geometries (models 8 and 13 to 18, flat and arc
% detectors) are first rebinned to parallel rays on a circular orbit (each
% parallel ray is interpolated from the fan ray, or its opposite ray, that
% lies on it), then reconstructed like parallel data with a model-9
% back projector of the same image grid and support. A fan-beam scan must
% cover 180 degrees plus the fan angle (a short scan) or more.
%
% Inputs:
%   g   char matrix from irgeom: the scanner geometry; the image size,
%       pixel_size, ray_spacing, angles or orbit, and for fan beams
%       src_det_dis and obj2det_x come from it
%   y   real numeric nb-by-na sinogram of line integrals, nb-by-na-by-k
%       (k slices) or (nb*na)-by-k; any real class
% Options:
%   'window'   char: 'ramp' (default), 'shepp-logan', 'cosine', 'hamming'
%              or 'hann': the ramp is multiplied by this window of the
%              frequency, which reaches 0 (or its end value) at the cutoff
%   'cutoff'   double in (0, 1]: the highest frequency kept, as a fraction
%              of the Nyquist frequency of the bins; default 1
%   'threads'  double scalar >= 1: threads of the back projection; default
%              all cores
%   'operator' irsystem (g) or irprojector (g) of a parallel-beam g: back
%              project with it instead of the back projector below
%   'backprojector'  char: 'auto' (default), 'stored' or 'onthefly'. The
%              back projector is made once per geometry and kept for the
%              next calls with the same g and threads (the slices of a
%              study): 'stored' generates its column-grouped system matrix
%              (several times faster per call than the on-the-fly
%              projector; the first call pays the generation, 2 s for 256 x
%              256 pixels and 180 angles), 'onthefly' projects without
%              storing anything; 'auto' stores when the matrix's estimated
%              buffer takes at most 1 GB and an eighth of the memory
%
% Outputs:
%   x     nx-by-ny image (nx-by-ny-by-k for a stack, (nx*ny)-by-k for
%         column data); single for single y, double otherwise; 0 outside
%         the geometry's support
%   info  struct: method 'irfbp', niter 0, cost [], change [], seconds
%         (the time of the call), stopped ''
%
% The filter works on the projections zero padded to at least twice their
% length (a power of two), so that no projection wraps around into
% another's values. Its impulse response is the band-limited ramp sampled
% at the bins (the direct form of the ramp, not its frequency samples), so
% a constant object gives a flat reconstruction.
%
% Errors (identifier irplug:*): badGeometry (a model without a meaning for
% FBP, such as ring, depth-dependent and image-domain models, or a fan
% geometry with an elliptical orbit, flips or a source offset; an orbit too
% short), badSize, badClass, badValue, badOption.
%
% Example:
%   g = irgeom (2, 'nx', 64, 'nb', 96, 'na', 90, 'units', 'length', 'support', 'all');
%   x = zeros (64);  x(20:44, 24:40) = 0.02;
%   y = irprojector (g) * x;                 % line integrals (strip means)
%   xf = irfbp (g, y, 'window', 'hann');
%   fprintf ('mean inside %.4f\n', mean (mean (xf(26:38, 28:36))));
%
% See also: irgeom, irprojector, irsystem, irem, irsirt, irpwls

  t0 = tic ();
  opt = struct ('window', 'ramp', 'cutoff', 1, 'threads', default_threads (), 'operator', [], ...
                'backprojector', 'auto');
  opt = parse_options (opt, varargin, 'irfbp');
  windows = {'ramp', 'shepp-logan', 'cosine', 'hamming', 'hann'};
  if ~(ischar (opt.window) && any (strcmpi (opt.window, windows)))
    list = sprintf ('''%s'', ', windows{:});
    error ('irplug:badOption', 'irfbp: ''window'' must be one of %s, got %s', list(1:end - 2), describe (opt.window));
  end
  c = opt.cutoff;
  if ~(isnumeric (c) && isscalar (c) && isreal (c) && c > 0 && c <= 1)
    error ('irplug:badOption', 'irfbp: ''cutoff'' must be a number in (0, 1] (a fraction of the Nyquist frequency), got %s', ...
           value_text (c));
  end
  threads = check_threads (opt.threads, 'irfbp');
  kinds = {'auto', 'stored', 'onthefly'};
  if ~(ischar (opt.backprojector) && any (strcmp (opt.backprojector, kinds)))
    error ('irplug:badOption', 'irfbp: ''backprojector'' must be ''auto'', ''stored'' or ''onthefly'', got %s', ...
           describe (opt.backprojector));
  end
  kind = '';
  if isempty (opt.operator)
    kind = opt.backprojector;
  end

  s = fbp_setup (g, threads, kind);
  if ~isempty (opt.operator)
    A = opt.operator;
    if s.fan || ~(isa (A, 'irsystem') || isa (A, 'irprojector')) || ~isequal (size (A), [s.nb * s.na, s.nx * s.ny])
      error ('irplug:badOption', ['irfbp: ''operator'' must be irsystem (g) or irprojector (g) of this parallel-beam ' ...
             'geometry (%dx%d sinogram, %dx%d image), got %s'], s.nb, s.na, s.nx, s.ny, describe (A));
    end
    s.P = A;
    s.c = s.c_own;                          % the weights of g itself
  end

  % The data: nb-by-na slices, in any of the operators' shapes.
  if ~((isnumeric (y) || islogical (y)) && isreal (y))
    error ('irplug:badClass', 'irfbp: y must be a real numeric sinogram, got %s', describe (y));
  end
  nb = s.nb;  na = s.na;
  sz = size (y);
  if numel (sz) <= 3 && sz(1) == nb && sz(2) == na
    nz = prod (sz(3:end));
    columns = false;
  elseif numel (sz) == 2 && sz(1) == nb * na
    nz = sz(2);
    columns = true;
  else
    error ('irplug:badSize', 'irfbp: y must be an nb-by-na sinogram (%dx%d), nb-by-na-by-k or (nb*na)-by-k, got %s', ...
           nb, na, dims_text (y));
  end
  recon_finite (y, 'irfbp', 'y');
  out_single = isa (y, 'single');
  if s.fan
    y = reshape (s.R * reshape (double (y), nb * na, nz), s.nbp, s.nap, nz);
    nb = s.nbp;
  else
    y = reshape (y, nb, na, nz);
  end

  % Filter, weight each angle by the arc of angles it stands for, and back
  % project; the back projector's weights of one pixel at one angle add up
  % to a known sum, which the result is divided by.
  q = ramp_filter (y, s.key.ray_spacing, lower (opt.window), double (c));
  w = s.w(:).' / s.c;
  if all (w == w(1))
    x = double (s.P' * single (q)) * w(1);  % equal arcs: one factor after the back projection
  else
    x = double (s.P' * single (bsxfun (@times, q, w)));
  end
  if columns
    x = reshape (x, [], nz);
  end
  if out_single
    x = single (x);
  end
  info = struct ('method', 'irfbp', 'niter', 0, 'cost', zeros (0, 1), 'change', zeros (0, 1), ...
                 'seconds', toc (t0), 'stopped', '');
end

function s = fbp_setup (g, threads, kind)
  % Everything that depends only on the geometry: its sizes and keys, the
  % back projector (of the kind asked for; none for ''), the angle weights
  % and, for fan beams, the rebinning matrix. The last geometry's setup is
  % kept, so repeated calls on one scanner (slices, benchmarks) skip it.
  persistent last
  if ~isempty (last) && isequal (last.g, g) && last.threads == threads && strcmp (last.kind, kind)
    s = last.s;
    return;
  end
  last = [];                                % a kept stored matrix goes first
  with_projector = ~isempty (kind);
  info = geom_info (g, 'irfbp');
  model = info.model;
  if ~any (model == [2 5 9 11 8 13:18])
    t = irgeom_table (model);
    error ('irplug:badGeometry', ['irfbp: FBP has no meaning for model %d (%s); it supports the parallel-beam ' ...
           'models 2, 5, 9, 11 and the fan-beam models 8 and 13 to 18 (irgeom () lists them)'], model, t.title);
  end
  key = geom_keys (info);
  s = struct ('nx', info.nx, 'ny', info.ny, 'nb', info.nb, 'na', info.na, 'fan', model == 8 || model >= 13, ...
              'R', [], 'nbp', 0, 'nap', 0, 'P', [], 'c_own', NaN);
  if s.fan
    [s.R, s.key, mask] = fan_to_parallel (info, key);
    s.nbp = s.key.nb;  s.nap = s.key.na;
    s.P = back_projector (model9_text (s.key), mask, threads, kind);
  else
    s.c_own = weight_sum (key);
    if any (key.stretch ~= 1)
      error ('irplug:badGeometry', 'irfbp: the geometry''s ''stretch'' must be 1 1 for FBP');
    end
    s.key = key;
    if (model == 11 || (model == 2 && key.strip_width == 0)) && ~isfield (key, 'angles_given')
      % Nearest-bin weights and sampled pixel footprints back project with
      % streaks of a few percent; the linear interpolation of model 9 over
      % the same bins, angles, centre and support does not.
      s.key.model = 9;
      s.key.scale = 1;
      if with_projector
        s.P = back_projector (model9_text (s.key), support_mask (info), threads, kind);
      end
    elseif with_projector
      s.P = back_projector (g, [], threads, kind);
    end
  end
  s.w = angle_weights (s.key.angles);
  s.c = weight_sum (s.key);
  last = struct ('g', g, 'threads', threads, 'kind', kind, 's', s);
end

function P = back_projector (text, mask, threads, kind)
  % The stored column-grouped matrix of geometry text (support mask, or []
  % for the text's own) or its on-the-fly projector; 'auto' stores when the
  % estimated buffer takes at most 1 GB and an eighth of the memory.
  support = {};
  if ~isempty (mask)
    support = {'support', mask};
  end
  if strcmp (kind, 'auto')
    kind = 'onthefly';
    try
      info = geom_info (text, 'irfbp');
      if ~isempty (mask)
        info = with_support (info, mask, 'irfbp');
      end
      [~, bytes, mem] = sysmatop ('vlm:estimate', info.text, 'col', info.mask);
      if isfinite (bytes) && bytes <= 2^30 && (mem == 0 || bytes <= mem / 8)
        kind = 'stored';
      end
    catch
      % no estimate: project on the fly
    end
  end
  if strcmp (kind, 'stored')
    P = irsystem (text, 'grouping', 'col', 'threads', threads, support{:});
  else
    P = irprojector (text, 'threads', threads, support{:});
  end
end

function q = ramp_filter (p, ds, window, cutoff)
  % Convolution of every projection (column) with the sampled band-limited
  % ramp h(0) = 1/(4 ds^2), h(n) = -1/(pi n ds)^2 for odd n, 0 for even n,
  % times ds (the integral's step), done by FFT on zero-padded columns; the
  % window multiplies the filter's frequency response.
  nb = size (p, 1);
  len = 2 ^ nextpow2 (2 * nb);
  n = [0:len / 2, -len / 2 + 1:-1].';
  h = zeros (len, 1);
  h(1) = 1 / (4 * ds ^ 2);
  odd = mod (n, 2) ~= 0;
  h(odd) = -1 ./ (pi * n(odd) * ds) .^ 2;
  H = real (fft (h)) * ds;
  f = abs (n) / len;                        % cycles per bin; Nyquist 0.5
  u = f / (0.5 * cutoff);
  switch window
    case 'ramp',        a = ones (size (u));
    case 'shepp-logan', a = sinc_ (u / 2);
    case 'cosine',      a = cos (pi * u / 2);
    case 'hamming',     a = 0.54 + 0.46 * cos (pi * u);
    case 'hann',        a = 0.5 + 0.5 * cos (pi * u);
  end
  a(u > 1) = 0;
  H = H .* a;
  % in single precision: the back projection takes single data anyway
  q = real (ifft (bsxfun (@times, fft (single (p), len, 1), single (H)), [], 1));
  q = q(1:nb, :, :);
end

function s = sinc_ (x)
  s = ones (size (x));
  k = x ~= 0;
  s(k) = sin (pi * x(k)) ./ (pi * x(k));
end

function w = angle_weights (deg)
  % The arc (radians) that each projection angle stands for, out of the
  % half turn that parallel projections need: half the gap to its
  % neighbours, angles taken modulo 180 degrees (a full turn gives each
  % line twice, so each angle gets half). Equal angles share their arc.
  a = mod (deg(:), 180);
  [u, ~, j] = unique (a);
  if numel (u) == 1
    gap = 180;
  else
    gap = (circshift (u, -1) - circshift (u, 1));
    gap(1) = u(2) - (u(end) - 180);
    gap(end) = (u(1) + 180) - u(end - 1);
    gap = gap / 2;
  end
  count = accumarray (j(:), 1);
  w = gap(j) ./ count(j) * pi / 180;
end

function c = weight_sum (k)
  % The sum of one pixel's weights at one angle in the back projector,
  % from each model's weight scale (a pixel well inside the bins).
  ps = k.pixel_size;
  rs = k.ray_spacing;
  switch k.model
    case 2
      sw = k.strip_width;
      if sw == 0
        c = ps ^ 2 / rs;                    % footprint height * pixel_size, sampled at spacing rs
      elseif k.scale ~= 0
        c = k.scale / k.na;                 % strip integrals of the footprint, scale*(rs/sw)/na
      else
        c = ps ^ 2 / rs;
      end
    case 5
      c = k.scale / (k.na * ps ^ 2);        % the triangle's integrals add up to 1
    case 9
      if k.scale ~= 0
        c = k.scale * pi / (rs / ps) ^ 2;   % linear interpolation weights add up to 1
      else
        c = pi / k.na / rs;
      end
    case 11
      c = k.scale;
  end
end

function [R, kp, mask] = fan_to_parallel (info, k)
  % Rebins fan-beam data (nb bins on a flat or arc detector, na source
  % angles) to parallel rays: the ray of angle theta at distance s from the
  % rotation centre is the fan ray of source angle theta - gamma and fan
  % angle gamma = asin (s / D) (D: source to rotation centre), or the
  % opposite ray (source angle theta + 180 + gamma, fan angle -gamma).
  % Bilinear interpolation in source angle and bin; all lengths in pixels.
  ps = k.pixel_size;
  for name = {'source_offset'}
    if isfield (k, name{1}) && k.(name{1}) ~= 0
      error ('irplug:badGeometry', 'irfbp: the fan-beam geometry''s ''%s'' must be 0 for FBP, got %g', name{1}, k.(name{1}));
    end
  end
  for name = {'flip_x', 'flip_y'}
    if isfield (k, name{1}) && k.(name{1}) ~= 1
      error ('irplug:badGeometry', 'irfbp: the fan-beam geometry''s ''%s'' must be 1 for FBP, got %g', name{1}, k.(name{1}));
    end
  end
  if k.obj2det_x ~= k.obj2det_y
    error ('irplug:badGeometry', ['irfbp: FBP needs a circular orbit; give obj2det_y equal to obj2det_x ' ...
           '(got %g and %g)'], k.obj2det_x, k.obj2det_y);
  end
  nb = info.nb;  na = info.na;
  sdd = k.src_det_dis / ps;
  D = sdd - k.obj2det_x / ps;
  if ~(D > 0)
    error ('irplug:badGeometry', 'irfbp: src_det_dis (%g) must exceed obj2det_x (%g)', k.src_det_dis, k.obj2det_x);
  end
  ds = k.ray_spacing / ps;
  co = 0;
  if isfield (k, 'channel_offset')
    co = k.channel_offset;
  end
  wb = (nb - 1) / 2 + co;
  arc = any (k.model == [14 16 18]);
  tau = @(gam) gam * sdd / ds;               % arc detector: bins per radian
  if ~arc
    tau = @(gam) tan (gam) * sdd / ds;
  end
  start = k.orbit_start;
  if k.model == 8
    % Model 8 puts its source on the other side of the rotation centre and
    % counts its flat detector's bins the other way round: its view at
    % angle beta is the view of the other fan models at beta + 180 with
    % the bins mirrored.
    tau = @(gam) -tan (gam) * sdd / ds;
    start = start + 180;
  end
  edge = max (abs ([0, nb - 1] - wb));      % the outermost bin centre, in bins from the centre
  if arc
    gmax = edge * ds / sdd;
  else
    gmax = atan (edge * ds / sdd);
  end

  % The parallel sampling: the fan's bin spacing at the rotation centre,
  % angles as dense as the source angles.
  dsp = ds * D / sdd;
  nh = floor (D * sin (gmax) / dsp);
  nbp = 2 * nh + 1;
  dbeta = k.orbit / na;
  nap = max (1, round (180 / abs (dbeta)));
  [s, th] = ndgrid ((-nh:nh) * dsp, (0:nap - 1) * 180 / nap);
  gam = asin (s / D);
  full = abs (abs (k.orbit) - 360) < 1e-9;

  % Source angle as a view index (from 0) for the direct and opposite rays.
  v1 = view_index (th - gam * 180 / pi, start, dbeta);
  v2 = view_index (th + 180 + gam * 180 / pi, start, dbeta);
  b1 = wb + tau (gam);
  b2 = wb + tau (-gam);
  if full
    ok1 = true (size (v1));
  else
    ok1 = v1 <= na - 1 + 0.5 | v1 >= 360 / abs (dbeta) - 0.5;
  end
  ok2 = ~full & ~ok1 & (v2 <= na - 1 + 0.5 | v2 >= 360 / abs (dbeta) - 0.5);
  missing = ~(ok1 | ok2);
  if any (missing(:))
    need = 180 + 2 * gmax * 180 / pi;
    error ('irplug:badGeometry', ['irfbp: the fan-beam orbit covers %g degrees; FBP needs at least 180 degrees ' ...
           'plus the fan angle, %.4g degrees here (give irgeom a larger ''orbit'', such as 360)'], abs (k.orbit), need);
  end
  v = v1;  b = b1;
  v(ok2) = v2(ok2);  b(ok2) = b2(ok2);
  v(v > na - 1 + 0.5 & ~full) = v(v > na - 1 + 0.5 & ~full) - 360 / abs (dbeta);   % just before the start

  % Bilinear weights of the four neighbouring samples.
  nrow = nbp * nap;
  i0 = (1:nrow).';
  v = v(:);  b = b(:);
  inside = b >= 0 & b <= nb - 1;
  b0 = min (floor (b), nb - 2);  fb = b - b0;
  v0 = floor (v);  fv = v - v0;
  if full
    va = mod (v0, na);  vb = mod (v0 + 1, na);
  else
    va = min (max (v0, 0), na - 1);  vb = min (max (v0 + 1, 0), na - 1);
  end
  rows = repmat (i0(inside), 4, 1);
  col = @(bb, vv) 1 + bb(inside) + nb * vv(inside);
  cols = [col(b0, va); col(b0 + 1, va); col(b0, vb); col(b0 + 1, vb)];
  vals = [(1 - fb(inside)) .* (1 - fv(inside)); fb(inside) .* (1 - fv(inside)); ...
          (1 - fb(inside)) .* fv(inside); fb(inside) .* fv(inside)];
  R = sparse (rows, cols, vals, nrow, nb * na);

  % The parallel geometry on the same image grid (the fan models' y centre
  % counts upwards, the parallel models' downwards), and the fan's support
  % without the pixels that no parallel ray reaches.
  cx = 0;  cy = 0;
  if isfield (k, 'center_x'), cx = k.center_x; end
  if isfield (k, 'center_y'), cy = k.center_y; end
  kp = struct ('model', 9, 'nx', info.nx, 'ny', info.ny, 'nb', nbp, 'na', nap, 'orbit', 180, 'orbit_start', 0, ...
               'offset_even', 0, 'offset_odd', 0, 'center_x', cx, 'center_y', -cy, 'bin_min', 0, 'bin_max', nbp, ...
               'flip_y', 1, 'pixel_size', ps, 'ray_spacing', dsp * ps, 'scale', 1, 'tiny', 0, 'stretch', [1 1], ...
               'angles', (0:nap - 1).' * 180 / nap);
  [ix, iy] = ndgrid ((0:info.nx - 1) - (info.nx - 1) / 2 - cx, (info.ny - 1) / 2 - (0:info.ny - 1) + cy);
  reach = ix .^ 2 + iy .^ 2 < ((nh - 1) * dsp) ^ 2;
  mask = uint8 (support_mask (info) ~= 0 & reach);
end

function g = model9_text (k)
  % The geometry text of model 9 (linear interpolation) with the parallel
  % scanner keys of k (support given beside it as a mask).
  names = {'nx', 'ny', 'nb', 'na', 'orbit', 'orbit_start', 'offset_even', 'offset_odd', 'center_x', 'center_y', ...
           'bin_min', 'bin_max', 'flip_y', 'pixel_size', 'ray_spacing', 'scale'};
  lines = {'system 9'};
  for i = 1:numel (names)
    lines{end + 1} = sprintf ('%s %.17g', names{i}, k.(names{i}));
  end
  lines{end + 1} = 'support array';
  g = geom_text (lines);
end

function mask = support_mask (info)
  % The geometry's support as a uint8 mask.
  if isempty (info.mask)
    mask = sysmatop ('dsc,mask', info.text, 0);
  else
    mask = info.mask;
  end
end

function v = view_index (beta, start, dbeta)
  % Position (from 0) of source angle beta among the views start + i*dbeta,
  % going round the circle in the orbit's direction.
  if dbeta > 0
    v = mod (beta - start, 360) / dbeta;
  else
    v = mod (start - beta, 360) / -dbeta;
  end
end

function k = geom_keys (info)
  % The numeric keys of a geometry text, with the model's defaults, and
  % the projection angles in degrees.
  persistent tab
  if isempty (tab)
    tab = irgeom_table ();
  end
  t = tab(info.model + 1);
  k = struct ('model', info.model, 'nx', info.nx, 'ny', info.ny, 'nb', info.nb, 'na', info.na);
  given = struct ();
  for i = 1:numel (info.lines)
    [name, rest] = strtok (info.lines{i});
    given.(name) = strtrim (rest);
  end
  names = {t.keys.key};
  names = names(~ismember (names, {'nx', 'ny', 'nb', 'na', 'support', 'file', 'psf', 'angles', 'stretch'}));
  for pass = 1:2                            % a default may name a key listed after it
    for i = 1:numel (names)
      name = names{i};
      if pass == 1 || isnan (k.(name))
        k.(name) = key_value (name, given, t, k);
      end
    end
  end
  k.stretch = [1 1];
  if isfield (given, 'stretch')
    k.stretch = sscanf (given.stretch, '%f').';
  end
  if isfield (given, 'angles')
    k.angles = sscanf (given.angles, '%f');
    k.angles_given = true;
  else
    k.angles = (0:info.na - 1).' * k.orbit / info.na + k.orbit_start;
  end
end

function v = key_value (name, given, t, k)
  % A key's value: given in the text, or the model's default, which may
  % name another key or take the larger image size.
  if isfield (given, name)
    v = str2double (strtok (given.(name)));
    return;
  end
  d = t.keys(strcmp ({t.keys.key}, name)).default;
  v = str2double (d);
  if ~isnan (v)
    return;
  end
  d = strrep (d, ' ', '');
  if isfield (k, d)
    v = k.(d);
  elseif strcmp (d, 'max(nx,ny)')
    v = max (k.nx, k.ny);
  elseif strcmp (d, 'max(nx,ny)*pixel_size')
    v = max (k.nx, k.ny) * k.pixel_size;
  elseif isfield (given, d)
    v = str2double (strtok (given.(d)));
  else
    v = NaN;
  end
end
