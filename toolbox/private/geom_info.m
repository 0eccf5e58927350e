function info = geom_info (g, who)
% Reads a geometry text (from irgeom, or built by hand the same way): its
% lines, the model number, nx, ny, nb, na and the support description.
% The support line is resolved so that no call prints a warning: a text
% without one gets the default ellipse written out, and 'all' becomes a
% mask of ones passed beside the text ("support array").
  if ~(ischar (g) && ndims (g) == 2 && ~isempty (g))
    error ('irplug:badGeometry', '%s: g must be a geometry text from irgeom (a char matrix), got %s', who, describe (g));
  end
  lines = cell (1, size (g, 2));
  for k = 1:size (g, 2)
    c = g(:, k).';
    z = find (c == char (0), 1);
    if isempty (z)
      error ('irplug:badGeometry', ['%s: g must have one line per column, each ended by char(0) ' ...
             '(column %d has none); build it with irgeom'], who, k);
    end
    lines{k} = strtrim (c(1:z - 1));
  end
  lines = lines(~cellfun (@isempty, lines));
  info.model = value_of (lines, 'system', NaN, who);
  if ~any (info.model == 0:18)
    error ('irplug:badGeometry', '%s: g has no ''system'' line with a model number from 0 to 18', who);
  end
  t = irgeom_table (info.model);
  d = containers.Map ({t.keys.key}, {t.keys.default});
  info.nx = value_of (lines, 'nx', lookup_default (d, 'nx', NaN), who);
  info.ny = value_of (lines, 'ny', lookup_default (d, 'ny', info.nx), who);
  if info.model == 0
    info.nb = info.nx;  info.na = info.ny;
  else
    info.nb = value_of (lines, 'nb', lookup_default (d, 'nb', info.nx), who);
    info.na = value_of (lines, 'na', lookup_default (d, 'na', 1), who);
  end
  if any (isnan ([info.nx info.ny info.nb info.na]))
    error ('irplug:badGeometry', '%s: g must give nx, nb and na (see irgeom (%d))', who, info.model);
  end
  % Model 1's ny default (1) is not the generator driver's (nx), which sizes
  % the support mask: the text says it.
  if ~strcmp (lookup_text (d, 'ny'), 'nx') && isempty (find (strncmp (lines, 'ny ', 3), 1))
    lines{end + 1} = sprintf ('ny %d', info.ny);
  end
  % The support: a mask to pass (uint8([]) when the text's own line serves).
  k = find (strncmp (lines, 'support', 7) & ~cellfun (@isempty, regexp (lines, '^support\s', 'once')), 1);
  info.mask = uint8 ([]);
  if isempty (k)
    lines{end + 1} = sprintf ('support ellipse 0 0 %d %d', floor (info.nx / 2) - 2, floor (info.ny / 2) - 2);
  elseif strncmp (strtrim (lines{k}(8:end)), 'all', 3)
    lines{k} = 'support array';
    info.mask = ones (info.nx, info.ny, 'uint8');
  end
  info.lines = lines;
  info.text = geom_text (lines);
end

function v = value_of (lines, key, default, who)
  k = find (strncmp (lines, [key ' '], numel (key) + 1), 1);
  if isempty (k)
    v = default;
    return;
  end
  v = str2double (strtok (lines{k}(numel (key) + 2:end)));
  if ~(isfinite (v) && v == round (v))
    error ('irplug:badGeometry', '%s: the ''%s'' line of g must hold a whole number, got ''%s''', who, key, lines{k});
  end
end

function t = lookup_text (d, key)
  t = '';
  if isKey (d, key)
    t = d(key);
  end
end

function v = lookup_default (d, key, fallback)
  v = fallback;
  if isKey (d, key)
    v = str2double (d(key));
    if isnan (v), v = fallback; end
  end
end
