function cls = common_class (who, names, args)
% The precision that a set of numeric matrix arguments share: 'single' when
% any of them is single, else 'double'.
  cls = 'double';
  for i = 1:numel (args)
    a = args{i};
    if ~((isnumeric (a) || islogical (a)) && ndims (a) == 2)
      error ('irplug:badClass', '%s: %s must be a numeric matrix, got %s', who, names{i}, describe (a));
    end
    if isa (a, 'single')
      cls = 'single';
    end
  end
end
