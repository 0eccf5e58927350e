%SPLCOEF0  B-spline interpolation coefficients of an image with zero boundary.
%
%  COEFF = splcoef0(Val)
%  COEFF = splcoef0(Val, deg)
%
%  Val    nx x ny or nx x ny x nz single   samples (an imaginary part is ignored)
%  deg    scalar, default 3                spline degree 2, 3, 4 or 5
%                                          (truncated: 3.9 acts as 3)
%  COEFF  single, size of Val              coefficients c with
%                                            Val(k) = sum_j c(j) b_deg(k - j)
%                                          where Val is taken as zero outside
%                                          the array
%
%  Every dimension of more than one sample is filtered by the recursive
%  prefilter of the degree; a dimension of one sample is left as it is, so a
%  row or column vector is converted as a 1-D signal.
%
%  Called with no or more than two inputs, splcoef0 prints its usage text
%  and returns nothing. Errors: "First argument must be of single type",
%  "First argument must be 2D or 3D", and "Change of basis failed" (after
%  "Invalid spline degree" for a degree other than 2 to 5).
%
%  Example:
%    c = splcoef0(single(magic(8)), 3);
