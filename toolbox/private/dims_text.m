function s = dims_text (v)
% The size of v as text: "64x63" or "64x64x3".
  s = sprintf ('%dx', size (v));
  s = s(1:end - 1);
end
