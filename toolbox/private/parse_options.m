function opt = parse_options (opt, args, who)
% Name/value options over the defaults in opt; an unknown name is refused
% with the list of known ones.
  if mod (numel (args), 2) ~= 0
    error ('irplug:badOption', '%s: options must come in name, value pairs', who);
  end
  names = fieldnames (opt);
  for i = 1:2:numel (args)
    name = args{i};
    if ~(ischar (name) && size (name, 1) == 1 && any (strcmpi (name, names)))
      list = sprintf ('''%s'', ', names{:});
      if ischar (name)
        shown = ['''' name ''''];
      else
        shown = describe (name);
      end
      error ('irplug:badOption', '%s: unknown option %s; the options are %s', who, shown, list(1:end - 2));
    end
    opt.(lower (name)) = args{i + 1};
  end
end
