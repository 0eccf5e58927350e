% The Octave side of scripts/irbatch-range and scripts/irbatch-merge: finds
% the toolbox, runs one step, and ends with exit status 0 (done), 1 (a
% slice or a check failed) or 2 (a wrong call).
1;

function use_toolbox ()
  here = fileparts (mfilename ('fullpath'));
  extra = getenv ('IRPLUG_PATH');
  if ~isempty (extra)
    addpath (strsplit (extra, pathsep){:});
  elseif exist (fullfile (here, '..', 'build', 'mex', 'irbatch_range.m'), 'file')
    addpath (fullfile (here, '..', 'build', 'mex'));
  else
    pkg load irplug
  end
end

args = argv ();
status = 0;
try
  use_toolbox ();
  switch args{1}
    case 'range'
      irbatch_range (args{2}, args{3}, args{4}, str2double (args{5}), str2double (args{6}), args{7});
    case 'merge'
      irbatch_merge (args{2}, str2double (args{3}), args{4});
    otherwise
      error ('irplug:badOption', 'irbatch_cli: unknown step %s', args{1});
  end
catch err
  fprintf (stderr, 'error: %s\n', err.message);
  status = 1;
  if strcmp (err.identifier, 'irplug:badOption')
    status = 2;
  end
end
exit (status);
