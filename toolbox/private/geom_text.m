function g = geom_text (lines)
% The geometry text of a cell array of "key value" lines: one line per
% column of a char matrix, each ended by char(0) inside its column.
  width = max (cellfun (@numel, lines)) + 1;
  g = repmat (char (0), width, numel (lines));
  for i = 1:numel (lines)
    g(1:numel (lines{i}), i) = lines{i};
  end
end
