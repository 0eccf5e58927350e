function v = single_arg (v, shape, who, name, kind)
% An argument of fixed shape, converted to single after its checks.
  if ~((isnumeric (v) || islogical (v)) && isreal (v))
    error ('irplug:badClass', '%s: %s must be real (any numeric class), got %s', who, name, describe (v));
  end
  if ~isequal (size (v), shape)
    error ('irplug:badSize', '%s: %s must be an %s (%dx%d), got %s', who, name, kind, shape(1), shape(2), dims_text (v));
  end
  v = single (v);
end
