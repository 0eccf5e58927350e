function info = with_support (info, m, who)
% Puts the caller's support mask (non-zero pixels are unknowns) in place of
% the text's support line.
  if ~((isnumeric (m) || islogical (m)) && isreal (m))
    error ('irplug:badClass', '%s: ''support'' must be a logical or numeric mask, got %s', who, describe (m));
  end
  if ~isequal (size (m), [info.nx info.ny])
    error ('irplug:badSize', '%s: ''support'' must be an nx-by-ny mask (%dx%d), got %s', who, info.nx, info.ny, dims_text (m));
  end
  info.mask = uint8 (m ~= 0);
  k = strncmp (info.lines, 'support ', 8);
  info.lines = [info.lines(~k), {'support array'}];
  info.text = geom_text (info.lines);
end
