% The demonstration run by `make demo`.
here = fileparts (mfilename ('fullpath'));
addpath (fullfile (here, '..', 'build', 'mex'));
addpath (here);
nufft2_demo (128, 4000);
