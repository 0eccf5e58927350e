function build_plugins (outdir)
  % BUILD_PLUGINS  Compile every plug-in with mex, without CMake.
  %
  %  build_plugins           plug-ins and their help texts into build/matlab
  %  build_plugins (outdir)  ... into outdir
  %
  %  Reads the plug-ins and their sources from pkg/plugins.txt (the list the
  %  CMake build writes), compiles each source once, with the flags of the
  %  CMake build (C++20, -O2, no fused multiply-adds), into outdir/obj,
  %  links each plug-in from its objects and copies its help text and the
  %  toolbox functions (toolbox/) beside it. Needs a C++20 compiler set up for
  %  mex (MATLAB: mex -setup C++). Afterwards:
  %    addpath (outdir)
  %    help sysmatop
  root = fileparts (mfilename ('fullpath'));
  if nargin < 1 || isempty (outdir)
    outdir = fullfile (root, 'build', 'matlab');
  end
  objdir = fullfile (outdir, 'obj');
  make_folder (objdir);
  plugins = read_list (fullfile (root, 'pkg', 'plugins.txt'));

  octave = exist ('OCTAVE_VERSION', 'builtin') ~= 0;
  flags = '-std=c++20 -O2 -ffp-contract=off -Wall -Wextra -pthread';
  if octave
    % mkoctfile takes the compiler flags from the environment.
    old_flags = getenv ('CXXFLAGS');
    setenv ('CXXFLAGS', flags);
    restore = onCleanup (@() setenv ('CXXFLAGS', old_flags));
    objext = '.o';
  else
    objext = '.obj';
    if isunix (), objext = '.o'; end
  end

  % Each source once, whichever plug-ins share it.
  sources = unique ([plugins.sources]);
  objects = containers.Map ();
  for k = 1:numel (sources)
    src = sources{k};
    [sub, base] = fileparts (src);
    odir = fullfile (objdir, sub);
    make_folder (odir);
    obj = fullfile (odir, [base objext]);
    fprintf ('compiling %s\n', src);
    if octave
      mex ('-c', ['-I' root], fullfile (root, src), '-o', obj);
    else
      mex ('-c', '-R2017b', ['-I' root], ['CXXFLAGS=$CXXFLAGS ' flags], '-outdir', odir, fullfile (root, src));
    end
    objects(src) = obj;
  end

  for p = plugins
    objs = cellfun (@(s) objects(s), p.sources, 'UniformOutput', false);
    fprintf ('linking %s\n', p.name);
    if octave
      args = {};
      if isunix () && ~ismac ()
        % Only the entry points are exported, as in the CMake build.
        args = {['-Wl,--version-script=' fullfile(root, 'cmake', 'plugin.map')]};
      end
      mex ('-o', fullfile (outdir, [p.name '.mex']), objs{:}, args{:}, '-lpthread');
    else
      mex ('-R2017b', '-outdir', outdir, '-output', p.name, 'LDFLAGS=$LDFLAGS -pthread', objs{:});
    end
    copyfile (fullfile (root, p.help), fullfile (outdir, [p.name '.m']));
  end
  % The toolbox functions beside them, so that one folder on the path gives
  % plug-ins and toolbox alike.
  toolbox = fullfile (root, 'toolbox');
  if exist (toolbox, 'dir')
    copy_m_files (toolbox, outdir);
    if exist (fullfile (toolbox, 'private'), 'dir')
      make_folder (fullfile (outdir, 'private'));
      copy_m_files (fullfile (toolbox, 'private'), fullfile (outdir, 'private'));
    end
  end
  fprintf ('%d plug-ins in %s\n', numel (plugins), outdir);
end

function plugins = read_list (file)
  % One line per plug-in: name, help text, sources; '#' starts a comment line.
  text = fileread (file);
  lines = strsplit (text, {"\r\n", "\n"});
  plugins = struct ('name', {}, 'help', {}, 'sources', {});
  for k = 1:numel (lines)
    line = strtrim (lines{k});
    if isempty (line) || line(1) == '#'
      continue;
    end
    f = strsplit (line);
    plugins(end+1) = struct ('name', f{1}, 'help', f{2}, 'sources', {f(3:end)});
  end
  if isempty (plugins)
    error ('build_plugins: no plug-ins listed in %s', file);
  end
end

function make_folder (folder)
  if ~exist (folder, 'dir')
    [ok, msg] = mkdir (folder);
    if ~ok
      error ('build_plugins: cannot make the folder %s: %s', folder, msg);
    end
  end
end

function copy_m_files (from, to)
  files = dir (fullfile (from, '*.m'));
  for k = 1:numel (files)
    copyfile (fullfile (from, files(k).name), to);
  end
end
