function h = wtf_header (buff)
% The binary header of a matrix buffer: grouping, number of weights and
% sizes. The buffer holds the ASCII part up to two form feeds, then the
% 128-byte header of 32-bit fields in the machine's byte order.
  ff = find (buff(1:end - 1) == 12 & buff(2:end) == 12, 1);
  at = ff + 1;                      % bytes before the header
  word = @(k) double (typecast (buff(at + 4 * k + (1:4)), 'int32'));
  names = {'row', 'col', 'bump'};
  h.group = names{word(0) + 1};
  h.nwt = word(5);
  h.nx = word(11);  h.ny = word(12);  h.nb = word(13);  h.na = word(14);
end
