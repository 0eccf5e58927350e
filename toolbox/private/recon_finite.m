function recon_finite (v, who, name)
% Refuses data that is not numeric or holds NaN or Inf, naming the first
% bad element, before any work.
  if ~(isnumeric (v) || islogical (v))
    error ('irplug:badClass', '%s: %s must be numeric, got %s', who, name, describe (v));
  end
  bad = find (~isfinite (v(:)), 1);
  if ~isempty (bad)
    error ('irplug:badValue', '%s: %s must be finite; element %d is %s', who, name, bad, num2str (v(bad)));
  end
end
