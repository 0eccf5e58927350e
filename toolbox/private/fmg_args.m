function [J, kx, ky, px, py, s, M] = fmg_args (who, J, kx, ky, px, py, s)
% The shared arguments of the field-map gridding pair as the plug-ins take
% them: real double columns of M sample values and a (J+1) kernel table.
  if ~(isnumeric (J) && isscalar (J) && isreal (J) && J == round (J) && J >= 1)
    error ('irplug:badSize', '%s: J must be a whole number of at least 1, got %s', who, describe (J));
  end
  M = numel (kx);
  cols = {kx, ky, px, py};
  names = {'kx', 'ky', 'px', 'py'};
  for i = 1:4
    c = cols{i};
    if ~(isnumeric (c) && isreal (c) && (isvector (c) || isempty (c)) && numel (c) == M)
      error ('irplug:badSize', '%s: %s must be a real vector of M = %d values (as kx), got %s', ...
             who, names{i}, M, describe (c));
    end
    cols{i} = double (c(:));
  end
  [kx, ky, px, py] = cols{:};
  if ~(isnumeric (s) && isreal (s) && numel (s) == J + 1)
    error ('irplug:badSize', '%s: s must hold J+1 = %d real kernel weights, got %s', who, J + 1, describe (s));
  end
  s = double (s(:));
  J = double (J);
end
