function geom = geomtext (lines)
  % Geometry text for sysmatop from a cell array of "key value" lines:
  % one line per column, each ended by char(0) inside its column.
  len = max (cellfun (@numel, lines)) + 1;
  geom = char (zeros (len, numel (lines)));
  for k = 1:numel (lines)
    geom(1:numel (lines{k}), k) = lines{k};
  end
end
