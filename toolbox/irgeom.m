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
% needed is refused with the fix.
%
% Inputs:
%   model  double scalar, 0 to 18: the geometry model (see irgeom ())
%   key    char row: a key of the model, e.g. 'nx', 'pixel_size'
%   value  numeric (real, finite; a scalar, or a vector for 'angles' and
%          'stretch', a matrix for 'psf') or char row (for 'support',
%          'file'), in the unit the table gives (lengths in the unit of
%          pixel_size, angles in degrees)
%   s      struct whose fields are the keys and whose values are the values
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
% units, defaults and meanings; irgeom () lists the models.
%
% Errors (identifier irplug:*): badModel, unknownKey, missingKey, badValue.
%
% Example:
%   g = irgeom (2, 'nx', 64, 'nb', 80, 'na', 60, 'pixel_size', 1, 'support', 'all');
%   size (g)
%   s = struct ('nx', 32, 'nb', 40, 'na', 30);
%   g2 = irgeom (11, s);
%   irgeom (2)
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
    error ('irplug:badModel', 'irgeom: model must be a number from 0 to 18, got %s', describe (model));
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

  % Size checks the plug-in would otherwise make late or not at all.
  sz = sizes_of (t, keys, given, val);
  if any (strcmp (keys, 'angles')) && has ('angles')
    n = numel (sscanf (val{strcmp(keys, 'angles')}, '%f'));
    if n ~= sz(4)
      error ('irplug:badValue', 'irgeom: ''angles'' must hold na = %d values, got %d', sz(4), n);
    end
  end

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
    if any (strcmp (key, {'nx', 'ny', 'nb', 'na', 'subdivide'})) && v < 1
      error ('irplug:badValue', 'irgeom: ''%s'' must be at least 1, got %d', key, v);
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
  order = [find([t.keys.required]), find(~[t.keys.required])];
  fprintf ('  %-16s %-9s %-8s %-26s %s\n', 'key', '', 'unit', 'default', 'meaning');
  for e = t.keys(order)
    if e.required
      what = 'required';
      def = '';
    else
      what = 'optional';
      def = e.default;
    end
    fprintf ('  %-16s %-9s %-8s %-26s %s\n', e.key, what, e.unit, def, e.meaning);
  end
end
