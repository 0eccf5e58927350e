%SPLCOEF0  B-spline interpolation coefficients of an image with zero boundary.
%
%  COEFF = splcoef0(Val)
%  COEFF = splcoef0(Val, deg)
%
%  Val    nx x ny or nx x ny x nz single   samples on a unit grid (an
%                                          imaginary part is ignored)
%  deg    double scalar, default 3         spline degree 2, 3, 4 or 5
%                                          (truncated: 3.9 acts as 3)
%  COEFF  single, the size of Val          B-spline coefficients c at the
%                                          positions of Val
%
%  COEFF holds, at the array's own positions, the coefficients of the spline
%  of the degree that interpolates Val extended by zeros in every direction:
%  sum over j of c(j) b_deg(k - j) = Val(k), b_deg being the centred B-spline.
%  That spline also has (decaying) coefficients outside the array, which are
%  not returned: the sum over the array alone reproduces Val up to their
%  share, which is small where Val fades to zero towards the borders.
%
%  Every dimension of more than one sample is filtered by the recursive
%  prefilter of the degree (in double precision, rounded to single); a
%  dimension of one sample is left as it is, so a row or column vector is
%  converted as a 1-D signal.
%
%  Called with no or more than two inputs, splcoef0 prints its usage text
%  and returns nothing. Errors: "First argument must be of single type",
%  "First argument must be 2D or 3D", and "Change of basis failed" (after
%  "Invalid spline degree" for a degree other than 2 to 5).
%
%  Example:
%    [ix, iy] = ndgrid(1:32);
%    img = single(exp(-((ix - 16.5).^2 + (iy - 16.5).^2) / 20));   % a smooth bump
%    c = splcoef0(img);                          % cubic coefficients
%    b = [1 4 1] / 6;                            % the cubic B-spline at -1, 0, 1
%    back = conv2(b, b, double(c), 'same');      % the spline at the pixel centres
%    max(abs(back(:) - double(img(:))))          % small: the spline interpolates img
