function h = wtf_header (buff, who)
% The binary header of a matrix buffer: grouping, number of weights, sizes,
% and where the header and the group lengths start. The buffer holds an
% ASCII part up to two form feeds, then the 128-byte header of 32-bit fields
% in the machine's byte order. Only the first bytes are looked at (the ASCII
% part is a few hundred bytes), so this costs the same for any matrix size.
%   h.group   'row', 'col' or 'bump'
%   h.nwt     number of stored weights
%   h.nx, h.ny, h.nb, h.na   image and sinogram sizes
%   h.at      bytes before the header (the ASCII part and the form feeds)
%   h.lengths byte offset of the group-length array (bytes before it)
  if nargin < 2
    who = 'irsystem';
  end
  n = numel (buff);
  ff = [];
  look = 0;
  while isempty (ff) && look < n
    look = min (n, max (1024, 4 * look));
    ff = find (buff(1:look - 1) == 12 & buff(2:look) == 12, 1);
  end
  if isempty (ff) || ff + 1 + 128 > n
    error ('irplug:badBuffer', '%s: not a matrix buffer (no .wtf header): make it with irsystem', who);
  end
  at = ff + 1;
  words = double (typecast (buff(at + (1:4 * 15)), 'int32'));
  names = {'row', 'col', 'bump'};
  if ~any (words(1) == 0:2)
    error ('irplug:badBuffer', '%s: not a matrix buffer (grouping code %d): make it with irsystem', who, words(1));
  end
  h.group = names{words(1) + 1};
  h.nwt = words(6);
  h.nx = words(12);  h.ny = words(13);  h.nb = words(14);  h.na = words(15);
  h.at = at;
  h.lengths = at + 128 + 4 * ceil (h.nx * h.ny / 4);
end
