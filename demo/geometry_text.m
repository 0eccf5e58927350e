function args = geometry_text (varargin)
  % Geometry description for sysmatop 'vlm:gensys' from key, value pairs:
  % a char matrix with one "key value" line per column, each ended by a
  % zero character inside its column.
  %   args = geometry_text ('system', 2, 'nx', 128, 'support', 'ellipse 0 0 62 62')
  lines = cell (1, nargin / 2);
  for i = 1:2:nargin
    value = varargin{i + 1};
    if isnumeric (value)
      value = sprintf ('%.10g ', value);
    end
    lines{(i + 1) / 2} = strtrim ([varargin{i} ' ' value]);
  end
  args = repmat (char (0), max (cellfun (@numel, lines)) + 1, numel (lines));
  for i = 1:numel (lines)
    args(1:numel (lines{i}), i) = lines{i};
  end
end
