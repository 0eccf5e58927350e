function mexdir = use_build (names)
  % Puts the built plug-ins and toolbox on the path and returns their
  % folder: the one MEX_DIR names (the plug-ins of another build directory)
  % or build/mex of this checkout. Fails naming the first of names (a cell
  % of function names) that is not found there.
  root = fileparts (fileparts (mfilename ('fullpath')));
  mexdir = getenv ('MEX_DIR');
  if isempty (mexdir)
    mexdir = fullfile (root, 'build', 'mex');
  end
  addpath (mexdir);
  for name = names
    if ! any (exist (name{1}) == [2 3])
      error ('plug-in %s not found in %s: build the plug-ins with make', name{1}, mexdir);
    end
  end
end
