function s = describe (v)
% Class and size of a value, for messages: 'abc' or "a 3x4 double".
  if ischar (v) && size (v, 1) == 1
    s = ['''' v ''''];
  else
    s = sprintf ('a %s %s', dims_text (v), class (v));
    if isnumeric (v) && ~isreal (v)
      s = sprintf ('a %s complex %s', dims_text (v), class (v));
    end
  end
end
