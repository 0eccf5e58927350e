function v = recon_data_option (v, op, who, name, default)
% A per-ray option ('background', 'weights') checked against the data of
% op: a scalar (the same for every ray) or one value per ray, finite and
% non-negative; [] gives default. Returned in double, shaped op.yshape.
  if isempty (v)
    v = default;
  end
  if ~((isnumeric (v) || islogical (v)) && isreal (v))
    error ('irplug:badClass', '%s: ''%s'' must be real numeric, got %s', who, name, describe (v));
  end
  n = prod (op.yshape);
  n1 = prod (op.yshape(1:2));
  if ~(isscalar (v) || numel (v) == n || numel (v) == n1)
    error ('irplug:badSize', '%s: ''%s'' must be a scalar or the size of y (%s), got %s', ...
           who, name, sprintf ('%dx%d', op.yshape(1), op.yshape(2)), dims_text (v));
  end
  recon_finite (v, who, ['''' name '''']);
  bad = find (v(:) < 0, 1);
  if ~isempty (bad)
    error ('irplug:badValue', '%s: ''%s'' must not be negative; element %d is %g', who, name, bad, v(bad));
  end
  v = double (v);
  if isscalar (v)
    v = v * ones (op.yshape);
  elseif numel (v) == n1 && n1 ~= n
    v = repmat (reshape (v, op.yshape(1:2)), [1 1 op.yshape(3)]);
  else
    v = reshape (v, op.yshape);
  end
end
