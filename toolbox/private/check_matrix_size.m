function check_matrix_size (info, grouping)
% CHECK_MATRIX_SIZE  Refuse, before generating, a matrix that cannot be kept.
%
%   check_matrix_size (info, grouping)
%
% Estimates the weight count of the matrix of info.text (geometry text) and
% info.mask (uint8 support or []) with sysmatop 'vlm:estimate', then raises
% irplug:tooLarge when its buffer would pass the 2^31 - 1 bytes a matrix
% buffer holds, or when generating it (about twice the buffer: the matrix
% and its copy) would not fit in this machine's memory. The message gives
% the estimate and the memory, and points to irprojector. When the estimate
% cannot be made (the model fails on a sample pixel), nothing is said here:
% generation reports the cause.

  try
    [nwt, bytes, mem] = sysmatop ('vlm:estimate', info.text, grouping, info.mask);
  catch
    return;
  end
  if ~isfinite (nwt)
    return;
  end
  gb = 2^30;
  if bytes > 2^31 - 1
    error ('irplug:tooLarge', ['irsystem: this matrix would have about %.3g weights, a %.3g GB buffer ' ...
           '(estimated from the geometry), more than the 2 GB a matrix buffer holds; ' ...
           'use irprojector (g), which projects on the fly without storing the matrix'], nwt, bytes / gb);
  end
  if mem > 0 && 2 * bytes > mem
    error ('irplug:tooLarge', ['irsystem: this matrix would have about %.3g weights, a %.3g GB buffer ' ...
           '(estimated from the geometry); generating it needs about %.3g GB but this machine has %.3g GB; ' ...
           'use irprojector (g), which projects on the fly without storing the matrix'], ...
           nwt, bytes / gb, 2 * bytes / gb, mem / gb);
  end
end
