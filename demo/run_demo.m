% The demonstration run by `make demo`: two reconstructions with the
% plug-ins, a table of errors per method, and pictures under out/.
%   tomo_demo  emission tomography: system matrix from sysmatop 'vlm:gensys',
%              Poisson data, OS-EM with the block projectors and weighted
%              least squares by coordinate descent ('vlm:pscd')
%   mri_demo   spiral MRI: spiralvd trajectory, exact data from exactexp,
%              conjugate gradients through lut2d_forw / lut2d_adj and fft2
here = fileparts (mfilename ('fullpath'));
root = fileparts (here);
mexdir = getenv ('MEX_DIR');          % the plug-ins of another build directory
if isempty (mexdir)
  mexdir = fullfile (root, 'build', 'mex');
end
addpath (mexdir);
addpath (here);
outdir = fullfile (root, 'out');
[~, ~] = mkdir (outdir);
device = demo_graphics (outdir);
rand ('state', 1);  randn ('state', 1);  randp ('state', 1);

mri = mri_demo (128, 15, outdir, device);

if isempty (device)
  printf ('\nno pictures drawn (see above)\n');
else
  printf ('\npictures are in %s\n', outdir);
end
