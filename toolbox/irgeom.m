function g = irgeom (model, varargin)
% IRGEOM  Geometry text of a scanner model, checked against the model's key table.
%
%   g = irgeom (model, 'key', value, ...)
%   g = irgeom (model, s)
%   irgeom (model)
%   irgeom ()
%
% Builds the geometry description that irsystem, irprojector and the
% sysmatop plug-in read: one "key value" line per column of a char matrix,
% each column ended by a zero character. Every key is checked against the
% model's table (irgeom_table) before anything is generated: an unknown
% key is refused naming the closest known one, a missing required key, a
% value that is not numeric, not finite or not a whole number where one is
% needed is refused with the fix, and so is a value outside the key's
% valid range (irgeom (model) lists the ranges: pixel_size and ray_spacing
% above 0, flips 1 or -1, bin_max from bin_min to nb, ...). Then the keys
% are checked together: the support must be 'all', 'ellipse cx cy rx ry',
% 'rect cx cy wx wy' that fits the image, or 'file name' of an existing
% file; a fan-beam source and detector, a collimator or a detector ring
% must stay outside the support; models 13 to 18 take 'scale' 0 for strip
% integrals. A fan-beam orbit shorter than 180 degrees plus the fan angle
% of the detector gives a warning (irplug:shortOrbit): some rays are then
% seen from one side only.
%
% Inputs:
%   model  double scalar, 0 to 18: the geometry model (see irgeom ())
%   key    char row: a key of the model, e.g. 'nx', 'pixel_size'
%   value  numeric (real, finite; a scalar, or a vector for 'angles' and
%          'stretch', a matrix for 'psf') or char row (for 'support',
%          'file'), in the unit the table gives (lengths in the unit of
%          pixel_size, angles in degrees)
%   s      struct whose fields are the keys and whose values are the values
% Option (among the keys):
%   'units', 'length'   sets 'scale' so that G*x is the line integral in
%          the length unit of pixel_size, as exp (-G*mu) needs in CT (the
%          value of mu then per that unit); refused for models 0, 1, 3, 4,
%          6 and 7, whose weights are no line integrals, and together with
%          'scale'. docs/conventions.md says what G*x is otherwise.
%
% Output:
%   g      char matrix, one line per column, each column ended by char(0);
%          the 'system' line comes first. When 'support' is not given the
%          default ellipse (radii nx/2-2, ny/2-2) is written out ('all' for
%          model 1, which needs pixel 0), and models 13 to 18 get 'scale' 0
%          unless it is given (their plug-in default fails for strip
%          integrals).
%
% irgeom (model) with no keys prints the model's keys (required first),
% units, valid values, defaults and meanings; irgeom () lists the models.
%
% Errors (identifier irplug:*): badModel, unknownKey, missingKey, badValue,
% outOfRange (a value outside its range), badSupport, fileNotFound,
% badRelation (keys that do not fit together), badUnits.
%
% Example:
%   g = irgeom (2, 'nx', 64, 'nb', 80, 'na', 60, 'pixel_size', 1, 'support', 'all');
%   size (g)
%   s = struct ('nx', 32, 'nb', 40, 'na', 30);
%   g2 = irgeom (11, s);
%   irgeom (2)
%   gl = irgeom (13, 'nx', 64, 'nb', 100, 'na', 180, 'orbit', 360, 'src_det_dis', 400, 'units', 'length');
%
% See also: irgeom_table, irsystem, irprojector

  tab = irgeom_table ();
  if nargin == 0
    fprintf ('Geometry models (irgeom (model) lists the keys of one):\n');
    for t = tab
      fprintf ('  %2d  %s\n', t.model, t.title);
    end
    return;
  end
  if ~(isnumeric (model) && isscalar (model) && isreal (model) && any (model == 0:18))
    what = describe (model);
    if isnumeric (model) && isscalar (model) && isreal (model)
      what = sprintf ('%.17g', double (model));
    end
    error ('irplug:badModel', 'irgeom: model must be a whole number from 0 to 18 (irgeom () lists them), got %s', what);
  end
  t = tab(model + 1);
  if nargin == 1 && nargout == 0
    print_keys (t);
    return;
  end

  % The pairs, from a struct or from the argument list.
  if numel (varargin) == 1 && isstruct (varargin{1})
    s = varargin{1};
    if numel (s) ~= 1
      error ('irplug:badValue', 'irgeom: the key struct must be 1x1, got %dx%d', size (s, 1), size (s, 2));
    end
    names = fieldnames (s);
    values = struct2cell (s);
  else
    if mod (numel (varargin), 2) ~= 0
      error ('irplug:badValue', 'irgeom: keys and values must come in pairs (got %d arguments after the model)', ...
             numel (varargin));
    end
    names = varargin(1:2:end);
    values = varargin(2:2:end);
  end

  % 'units' is an option, not a key of the text: it sets 'scale'.
  units = '';
  k = find (cellfun (@(n) ischar (n) && strcmp (n, 'units'), names));
  if numel (k) > 1
    error ('irplug:badValue', 'irgeom: key ''units'' is given twice');
  elseif numel (k) == 1
    units = values{k};
    names(k) = [];
    values(k) = [];
    if ~(ischar (units) && strcmp (units, 'length'))
      error ('irplug:badValue', ['irgeom: ''units'' must be ''length'' (G*x the line integral in the unit of ' ...
             'pixel_size), got %s'], describe (units));
    end
    if isempty (t.length_scale)
      error ('irplug:badUnits', 'irgeom: model %d: %s', model, t.gx_unit);
    end
    if any (cellfun (@(n) ischar (n) && strcmp (n, 'scale'), names))
      error ('irplug:badValue', 'irgeom: give either ''units'' or ''scale'', not both (''units'', ''length'' sets the scale)');
    end
  end

  keys = {t.keys.key};
  given = false (size (keys));
  val = cell (size (keys));
  for i = 1:numel (names)
    name = names{i};
    if ~(ischar (name) && size (name, 1) == 1)
      error ('irplug:badValue', 'irgeom: argument %d must be a key (a char row), got %s', 2 * i, describe (name));
    end
    if strcmp (name, 'system')
      error ('irplug:unknownKey', 'irgeom: ''system'' is the model argument; leave it out of the keys');
    end
    k = find (strcmp (keys, name));
    if isempty (k)
      owners = arrayfun (@(m) any (strcmp ({m.keys.key}, name)), tab);
      if any (owners)
        list = sprintf ('%d, ', find (owners) - 1);
        error ('irplug:unknownKey', 'irgeom: model %d has no key ''%s'', a key of models %s (irgeom (%d) lists the keys of model %d)', ...
               model, name, list(1:end - 2), model, model);
      end
      error ('irplug:unknownKey', 'irgeom: model %d has no key ''%s''; did you mean ''%s''? (irgeom (%d) lists the keys)', ...
             model, name, closest (name, keys), model);
    end
    if given(k)
      error ('irplug:badValue', 'irgeom: key ''%s'' is given twice', name);
    end
    given(k) = true;
    val{k} = value_text (t.keys(k), values{i}, model);
  end

  has = @(name) given(strcmp (keys, name));
  if any (strcmp (keys, 'angles')) && has ('angles') && (has ('orbit') || has ('orbit_start'))
    error ('irplug:badValue', 'irgeom: give either ''angles'' or ''orbit''/''orbit_start'', not both');
  end
  for k = find ([t.keys.required] & ~given)
    error ('irplug:missingKey', 'irgeom: model %d needs key ''%s'' (%s); add ''%s'', <value>', ...
           model, keys{k}, t.keys(k).meaning, keys{k});
  end

  % Values: each key against its valid range ...
  for k = find (given)
    check_valid (t, keys, given, val, k);
  end

  % Size checks the plug-in would otherwise make late or not at all.
  sz = sizes_of (t, keys, given, val);
  if any (strcmp (keys, 'angles')) && has ('angles')
    n = numel (sscanf (val{strcmp(keys, 'angles')}, '%f'));
    if n ~= sz(4)
      error ('irplug:badValue', 'irgeom: ''angles'' must hold na = %d values, got %d', sz(4), n);
    end
  end

  if ~isempty (units)
    k = strcmp (keys, 'scale');
    given(k) = true;
    val{k} = sprintf ('%.17g', expr_value (t.length_scale, t, keys, given, val));
  end
  % ... then the relations between keys that a model's geometry needs.
  check_relations (t, keys, given, val, sz);

  lines = {sprintf('system %d', model)};
  for k = 1:numel (keys)
    if given(k)
      lines = [lines, strsplit([keys{k} ' ' val{k}], char(10))];   % a psf block spans several lines
    elseif strcmp (t.keys(k).fill, 'ellipse')
      lines{end + 1} = sprintf ('support ellipse 0 0 %d %d', floor (sz(1) / 2) - 2, floor (sz(2) / 2) - 2);
    elseif ~isempty (t.keys(k).fill)
      lines{end + 1} = [keys{k} ' ' t.keys(k).fill];
    end
  end
  g = geom_text (lines);
end

function text = value_text (e, v, model)
  % The value as the geometry text writes it, after the checks of its type.
  key = e.key;
  switch e.type
    case 'text'
      if ~(ischar (v) && size (v, 1) == 1 && ~isempty (strtrim (v)))
        error ('irplug:badValue', 'irgeom: ''%s'' must be a char row, got %s', key, describe (v));
      end
      if any (v == char (0) | v == char (10) | v == char (13))
        error ('irplug:badValue', 'irgeom: ''%s'' must be one line of text', key);
      end
      text = strtrim (v);
      if strcmp (key, 'support')
        text = regexprep (text, '^support\s+', '');
      end
      return;
    case 'psf'
      check_numeric (key, v);
      if ndims (v) ~= 2 || mod (size (v, 1), 2) ~= 1 || mod (size (v, 2), 2) ~= 1
        error ('irplug:badValue', 'irgeom: ''psf'' must be a matrix with an odd number of rows and columns, got %s', ...
               describe (v));
      end
      % Header "npx npy", then one line per kernel row py: the column v(:, py).
      text = sprintf ('%d %d', size (v, 1), size (v, 2));
      for py = 1:size (v, 2)
        text = [text char(10) sprintf('%.17g ', double (v(:, py)))];
      end
      return;
  end
  check_numeric (key, v);
  if strcmp (e.type, 'reals')
    if e.count > 0 && numel (v) ~= e.count
      error ('irplug:badValue', 'irgeom: ''%s'' must hold %d numbers, got %d', key, e.count, numel (v));
    end
    if ~isvector (v)
      error ('irplug:badValue', 'irgeom: ''%s'' must be a vector, got %s', key, describe (v));
    end
    text = strtrim (sprintf ('%.17g ', double (v)));
    return;
  end
  if ~isscalar (v)
    error ('irplug:badValue', 'irgeom: ''%s'' must be a scalar, got %s', key, describe (v));
  end
  v = double (v);
  if strcmp (e.type, 'int')
    if v ~= round (v) || abs (v) > 2^31 - 1
      error ('irplug:badValue', 'irgeom: ''%s'' must be a whole number, got %.17g', key, v);
    end
    text = sprintf ('%d', v);
  else
    text = sprintf ('%.17g', v);
  end
end

function check_numeric (key, v)
  if ~(isnumeric (v) || islogical (v)) || isempty (v)
    error ('irplug:badValue', 'irgeom: ''%s'' must be numeric, got %s', key, describe (v));
  end
  if ~isreal (v)
    error ('irplug:badValue', 'irgeom: ''%s'' must be real, got a complex value', key);
  end
  if ~all (isfinite (double (v(:))))
    error ('irplug:badValue', 'irgeom: ''%s'' must be finite, got %s', key, mat2str (double (v(find (~isfinite (double (v)), 1)))));
  end
end

function sz = sizes_of (t, keys, given, val)
  % nx, ny, nb, na of the text, with the model's defaults.
  names = {'nx', 'ny', 'nb', 'na'};
  sz = zeros (1, 4);
  for i = 1:4
    k = find (strcmp (keys, names{i}));
    if isempty (k)
      d = '';
    elseif given(k)
      sz(i) = str2double (val{k});
      continue;
    else
      d = t.keys(k).default;
    end
    switch d
      case 'nx', sz(i) = sz(1);
      case '', sz(i) = sz(i - 2);   % model 0: nb = nx, na = ny
      otherwise, sz(i) = str2double (d);
    end
  end
end

function check_valid (t, keys, given, val, k)
  % A given key's value (every element of a list) against the table's
  % valid values.
  e = t.keys(k);
  if isempty (e.valid) || any (strcmp (e.type, {'text', 'psf'}))
    return;
  end
  v = sscanf (val{k}, '%f').';
  spec = e.valid;
  bound = '';
  switch spec
    case '>0',  ok = v > 0;
    case '>=0', ok = v >= 0;
    case '>=1', ok = v >= 1;
    case '~=0', ok = v ~= 0;
    case '+-1', ok = abs (v) == 1;
    case '0',   ok = v == 0;
    case 'even', ok = v >= 2 & mod (v, 2) == 0;
    otherwise   % 'lo..hi', each end a number or a key
      ends = strsplit (spec, '..');
      lo = expr_value (ends{1}, t, keys, given, val);
      hi = expr_value (ends{2}, t, keys, given, val);
      ok = v >= lo & v <= hi;
      bound = sprintf ('%.17g', hi);
      if isempty (regexp (ends{2}, '^[0-9]+$', 'once'))
        bound = sprintf ('%s = %.17g', ends{2}, hi);
      end
      if isempty (regexp (ends{1}, '^[0-9]+$', 'once'))
        bound = sprintf ('%s = %.17g to %s', ends{1}, lo, bound);
      else
        bound = sprintf ('%.17g to %s', lo, bound);
      end
  end
  if ~all (ok)
    bad = v(find (~ok, 1));
    error ('irplug:outOfRange', 'irgeom: ''%s'' must be %s, got %.17g', e.key, valid_text (spec, bound), bad);
  end
end

function s = valid_text (spec, bound)
  % The valid values in words.
  switch spec
    case '>0',   s = 'greater than 0';
    case '>=0',  s = '0 or more';
    case '>=1',  s = 'at least 1';
    case '~=0',  s = 'non-zero';
    case '+-1',  s = '1 or -1';
    case '0',    s = '0 (no other value is implemented)';
    case 'even', s = 'an even number of at least 2';
    otherwise,   s = ['a whole number from ' bound];
  end
end

function v = key_value (t, keys, given, val, name)
  % The number a key of the model stands for: its value, or its default,
  % whose expression may name other keys; NaN for a key the model does not
  % read or a default that is no number (such as the angle list).
  k = find (strcmp (keys, name), 1);
  v = NaN;
  if isempty (k)
    return;
  end
  if given(k)
    v = sscanf (val{k}, '%f', 1);
    if isempty (v), v = NaN; end
    return;
  end
  d = t.keys(k).default;
  if isempty (d) || ~isempty (regexp (d, '[a-z] [a-z]', 'once'))   % required, or words
    return;
  end
  v = expr_value (d, t, keys, given, val);
end

function v = expr_value (expr, t, keys, given, val)
  % The value of an expression of numbers, keys, max, sqrt and pi, such
  % as 'max(nx, ny)*pixel_size'. Model 0 reads no nb, na: they are nx, ny.
  names = unique (regexp (expr, '[a-z_][a-z_0-9]*', 'match'));
  names = setdiff (names, {'max', 'min', 'sqrt', 'pi'});
  for i = 1:numel (names)
    n = names{i};
    x = key_value (t, keys, given, val, n);
    if isnan (x) && t.model == 0 && any (strcmp (n, {'nb', 'na'}))
      x = key_value (t, keys, given, val, strrep (strrep (n, 'nb', 'nx'), 'na', 'ny'));
    end
    expr = regexprep (expr, ['\<' n '\>'], sprintf ('(%.17g)', x));
  end
  f = str2func (['@() ' expr]);
  v = f ();
end

function check_relations (t, keys, given, val, sz)
  % What the geometry needs beyond each key's own range: a support the
  % generator can read, files that exist, scanner parts outside the
  % support, the scale a model can take; and a warning for a fan-beam
  % orbit too short for every ray to be seen from both sides.
  model = t.model;
  value = @(name) key_value (t, keys, given, val, name);
  ps = value ('pixel_size');
  if isnan (ps), ps = 1; end

  reach = hypot (sz(1), sz(2)) / 2;   % pixels: the support's farthest corner from the image centre
  k = find (strcmp (keys, 'support'));
  if ~isempty (k) && given(k)
    reach = min (reach, support_reach (val{k}, sz));
  elseif ~isempty (k) && strcmp (t.keys(k).fill, 'ellipse')
    reach = min (reach, max (floor (sz(1) / 2) - 2, floor (sz(2) / 2) - 2));   % the default ellipse
  end
  centre = hypot (zero_nan (value ('center_x')), zero_nan (value ('center_y')));
  reach = (reach + centre) * ps;      % in the unit of pixel_size, from the rotation centre
  where = 'how far the support reaches from the rotation centre, in the unit of pixel_size';

  if model == 1
    f = val{strcmp (keys, 'file')};
    if ~exist (f, 'file')
      error ('irplug:fileNotFound', 'irgeom: the response file ''%s'' does not exist (relative names start in %s); give an existing file', ...
             f, pwd ());
    end
  end

  if any (model == [8 13:18])
    sdd = value ('src_det_dis');
    ox = value ('obj2det_x');
    oy = value ('obj2det_y');
    if min (ox, oy) <= reach
      error ('irplug:badRelation', ['irgeom: model %d: the detector must stay outside the support: obj2det_x = %.4g and ' ...
             'obj2det_y = %.4g must both exceed %.4g (%s); make them larger or the support smaller'], ...
             model, ox, oy, reach, where);
    end
    if sdd - max (ox, oy) <= reach
      error ('irplug:badRelation', ['irgeom: model %d: the source must stay outside the support: src_det_dis - ' ...
             'max(obj2det_x, obj2det_y) = %.4g - %.4g = %.4g is its distance from the rotation centre and must exceed ' ...
             '%.4g (%s); give a src_det_dis above %.4g'], model, sdd, max (ox, oy), sdd - max (ox, oy), reach, where, ...
             max (ox, oy) + reach);
    end
    sw = value ('strip_width');
    s = value ('scale');
    if model >= 13 && sw ~= 0 && s ~= 0
      error ('irplug:outOfRange', ['irgeom: model %d takes ''scale'' 0 with strip integrals (strip_width %.4g), got %.17g: ' ...
             'its weights are then line integrals in the unit of pixel_size; leave ''scale'' out'], model, sw, s);
    end
    % The fan angle of the detector seen from the source; rays are seen
    % from both sides only over 180 degrees plus that angle.
    half = sz(3) * value ('ray_spacing') / 2;
    if any (model == [14 16 18])
      fan = 2 * half / sdd * 180 / pi;
    else
      fan = 2 * atand (half / sdd);
    end
    orbit = value ('orbit');
    if abs (orbit) < 180 + fan
      warning ('irplug:shortOrbit', ['irgeom: model %d: the orbit of %.4g degrees is shorter than 180 degrees plus the ' ...
               'fan angle (%.4g degrees), so some rays are seen from one side only; an orbit of %.4g degrees or more ' ...
               '(or 360) sees them all'], model, orbit, fan, 180 + fan);
    end
  end
  if model == 4
    r = min (value ('rot_rad_x'), value ('rot_rad_y'));
    if r <= reach
      error ('irplug:badRelation', ['irgeom: model 4: the collimator must stay outside the support: rot_rad_x and ' ...
             'rot_rad_y must exceed %.4g (%s), got %.4g'], reach, where, r);
    end
  end
  if any (model == [3 6 7])
    name = 'ring_radius';
    if model == 6, name = 'ring_rad'; end
    if value (name) <= reach
      error ('irplug:badRelation', ['irgeom: model %d: the ring must enclose the support: ''%s'' must exceed %.4g ' ...
             '(%s), got %.4g'], model, name, reach, where, value (name));
    end
  end
end

function v = zero_nan (v)
  if isnan (v), v = 0; end
end

function r = support_reach (text, sz)
  % Checks a support description and returns how far its pixels reach
  % from the image centre, in pixels.
  nx = sz(1);  ny = sz(2);
  forms = ['give ''all'', ''ellipse cx cy rx ry'', ''rect cx cy wx wy'' (in pixels, centre relative to the image ' ...
           'centre) or ''file name'''];
  words = strsplit (strtrim (text));
  p = str2double (words(2:end));
  r = hypot (nx, ny) / 2;
  switch words{1}
    case 'all'
      if numel (words) ~= 1
        error ('irplug:badSupport', 'irgeom: ''support'' ''%s'' is not a support description: %s', text, forms);
      end
    case {'ellipse', 'rect'}
      if numel (p) ~= 4 || any (isnan (p))
        error ('irplug:badSupport', 'irgeom: ''support'' ''%s'' must give four numbers after ''%s'': %s', text, words{1}, forms);
      end
      if strcmp (words{1}, 'ellipse')
        if any (p(3:4) <= 0)
          error ('irplug:outOfRange', 'irgeom: the radii of ''support'' ''%s'' must be greater than 0', text);
        end
        r = hypot (p(1), p(2)) + max (p(3:4));
      else
        % The generator's rule: the rectangle of 2*wx columns and 2*wy rows
        % about column fix(nx/2 + cx) and row fix(ny/2 - cy) must fit.
        w = fix (p(3:4));
        c = fix ([floor(nx / 2) + p(1), floor(ny / 2) - p(2)]);
        if any (w < 0) || c(1) - w(1) < 0 || c(1) + w(1) >= nx || c(2) - w(2) < 0 || c(2) + w(2) >= ny
          error ('irplug:outOfRange', ['irgeom: ''support'' ''%s'' does not fit the image: column fix(nx/2 + cx) +- ' ...
                 'fix(wx) = %d +- %d must lie in 0 to %d (nx - 1) and row fix(ny/2 - cy) +- fix(wy) = %d +- %d in 0 to ' ...
                 '%d (ny - 1)'], text, c(1), w(1), nx - 1, c(2), w(2), ny - 1);
        end
        r = hypot (abs (p(1)) + w(1), abs (p(2)) + w(2));
      end
    case 'file'
      name = strtrim (text(5:end));
      if isempty (name)
        error ('irplug:badSupport', 'irgeom: ''support'' ''file'' needs a file name: ''file mask.pgm''');
      end
      if ~exist (name, 'file')
        error ('irplug:fileNotFound', ['irgeom: the support file ''%s'' does not exist (relative names start in %s); ' ...
               'give an existing mask file'], name, pwd ());
      end
    otherwise
      error ('irplug:badSupport', 'irgeom: ''support'' ''%s'' is not a support description: %s', text, forms);
  end
end

function best = closest (name, keys)
  % The key at the smallest edit distance from name.
  d = zeros (size (keys));
  for i = 1:numel (keys)
    d(i) = edit_distance (lower (name), keys{i});
  end
  [~, i] = min (d);
  best = keys{i};
end

function d = edit_distance (a, b)
  % Levenshtein distance with adjacent transpositions counted as one edit.
  m = numel (a);  n = numel (b);
  D = zeros (m + 1, n + 1);
  D(:, 1) = 0:m;
  D(1, :) = 0:n;
  for i = 1:m
    for j = 1:n
      D(i + 1, j + 1) = min ([D(i, j + 1) + 1, D(i + 1, j) + 1, D(i, j) + (a(i) ~= b(j))]);
      if i > 1 && j > 1 && a(i) == b(j - 1) && a(i - 1) == b(j)
        D(i + 1, j + 1) = min (D(i + 1, j + 1), D(i - 1, j - 1) + 1);
      end
    end
  end
  d = D(m + 1, n + 1);
end

function print_keys (t)
  fprintf ('Model %d (%s): %s\n', t.model, t.unit, t.title);
  fprintf ('  sinogram: %s\n', t.layout);
  if isempty (t.length_scale)
    fprintf ('  G*x: %s\n', t.gx_unit);
  else
    fprintf ('  G*x: %s (L the line integral in the unit of pixel_size, s the scale); ''units'', ''length'' sets scale %s\n', ...
             t.gx_unit, t.length_scale);
  end
  order = [find([t.keys.required]), find(~[t.keys.required])];
  fprintf ('  %-16s %-9s %-8s %-12s %-26s %s\n', 'key', '', 'unit', 'valid', 'default', 'meaning');
  for e = t.keys(order)
    if e.required
      what = 'required';
      def = '';
    else
      what = 'optional';
      def = e.default;
    end
    fprintf ('  %-16s %-9s %-8s %-12s %-26s %s\n', e.key, what, e.unit, e.valid, def, e.meaning);
  end
end
