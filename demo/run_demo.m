% The demonstration run by `make demo`: two reconstructions with the
% toolbox functions over the plug-ins, a table of errors per method, and
% pictures under out/.
%   tomo_demo  emission tomography: geometry from irgeom, system matrix from
%              irsystem, Poisson data, filtered back projection (irfbp)
%              beside OS-EM (irem) and penalized weighted least squares by
%              coordinate descent (irpwls)
%   mri_demo   spiral MRI: spiralvd trajectory, exact data from irexactexp,
%              conjugate gradients with the non-uniform FFT irnufft2
here = fileparts (mfilename ('fullpath'));
root = fileparts (here);
addpath (here);
use_build ({'sysmatop', 'exactexp', 'spiralvd', 'lut2d_forw', 'lut2d_adj', 'irgeom'});
outdir = fullfile (root, 'out');
[~, ~] = mkdir (outdir);
device = demo_graphics (outdir);
rand ('state', 1);  randn ('state', 1);  randp ('state', 1);

tomo = tomo_demo (128, 140, 128, 3e7, 4, 10, outdir, device);
mri = mri_demo (128, 15, outdir, device);

if ! isempty (device)
  figure ('visible', 'off', 'position', [0 0 700 450]);
  h = semilogy (0:numel (tomo.em.err) - 1, tomo.em.err, 'o-', ...
                0:numel (tomo.wls.err) - 1, tomo.wls.err, 's-', ...
                0:numel (mri.err) - 1, mri.err, 'd-');
  set (h, 'linewidth', 1.5);
  xlim ([0, max([numel(tomo.em.err), numel(tomo.wls.err), numel(mri.err)]) - 1]);
  grid on;
  xlabel ('iteration');  ylabel ('relative error against the phantom');
  legend ('tomography, OS-EM', 'tomography, PWLS coordinate descent', 'MRI, CG');
  title ('error per iteration');
  save_picture (device, fullfile (outdir, 'errors.png'));
end

if isempty (device)
  printf ('\nno pictures drawn (see above)\n');
else
  printf ('\npictures are in %s\n', outdir);
end
