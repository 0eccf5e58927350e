function pre_install (desc)
% Run by the package manager before it builds the package: compiling the
% plug-ins takes a minute or two and shows nothing until it ends.
  fprintf ('%s %s: compiling the plug-ins with mkoctfile, this takes a minute or two ...\n', ...
           desc.name, desc.version);
  fflush (stdout);
end
