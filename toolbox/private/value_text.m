function s = value_text (v)
% A value as an error message shows it: the number itself for a numeric
% scalar, else its class and size (describe).
  if isnumeric (v) && isscalar (v)
    s = num2str (v);
  else
    s = describe (v);
  end
end
