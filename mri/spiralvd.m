%SPIRALVD  Gradient waveform of a variable-density spiral interleaf.
%
%  g = spiralvd(S, Gmax, Tg, Td, N, fov, krmax, ngmax)
%
%  S      maximum slew rate (G/cm/s)
%  Gmax   maximum gradient amplitude (G/cm)
%  Tg     gradient sampling period (s), positive
%  Td     data sampling period (s), positive
%  N      number of interleaves, truncated to an integer >= 1
%  fov    field-of-view polynomial coefficients (cm): FOV(r) = sum fov(i) r^(i-1)
%         for k-space radius r (cycles/cm); it must stay positive at every
%         radius the design reaches
%  krmax  largest k-space radius (cycles/cm)
%  ngmax  largest number of gradient samples, truncated to an integer
%  g      numgrad x 1 complex: real part x gradient, imaginary part y gradient
%
%  Each sample takes the largest radial acceleration that the amplitude limit
%  min(Gmax, 1/(4258 * FOV(r) * Td)), the slew limit S and the sampling
%  density of N interleaves allow. The design stops at krmax or after ngmax
%  samples; krmax <= 0 gives a 0 x 1 result.
%
%  Example:
%    g = spiralvd(15000, 4, 4e-6, 4e-6, 16, [24 -4], 5, 20000);
%    k = cumsum(g) * 4258 * 4e-6;   % k-space trajectory in cycles/cm
