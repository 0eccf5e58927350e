function n = check_threads (n, who)
% A thread count: a whole number from 1 up.
  if ~(isnumeric (n) && isscalar (n) && isreal (n) && n == round (n) && n >= 1 && n < 2^31)
    error ('irplug:badOption', '%s: ''threads'' must be a whole number from 1 up, got %s', who, value_text (n));
  end
  n = double (n);
end

function s = value_text (v)
  if isnumeric (v) && isscalar (v)
    s = num2str (v);
  else
    s = describe (v);
  end
end
