function pre_install (desc)
% Run by the package manager before it builds the package: compiling the
% plug-ins takes a few minutes and shows nothing until it ends.
  fprintf ('%s %s: compiling the plug-ins with mkoctfile, this takes a few minutes ...\n', ...
           desc.name, desc.version);
  fflush (stdout);
end
