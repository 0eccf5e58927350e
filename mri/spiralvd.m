%SPIRALVD  Gradient waveform of a variable-density spiral interleaf.
%
%  g = spiralvd(S, Gmax, Tg, Td, N, fov, krmax, ngmax)
%
%  S      double scalar   maximum slew rate (G/cm/s)
%  Gmax   double scalar   maximum gradient amplitude (G/cm)
%  Tg     double scalar   gradient sampling period (s), positive
%  Td     double scalar   data sampling period (s), positive
%  N      double scalar   number of interleaves, truncated to an integer >= 1
%  fov    double vector   field-of-view polynomial coefficients (cm, cm^2,
%                         ...): FOV(r) = sum fov(i) r^(i-1) for k-space
%                         radius r (cycles/cm); it must stay positive at
%                         every radius the design reaches
%  krmax  double scalar   largest k-space radius (cycles/cm)
%  ngmax  double scalar   largest number of gradient samples, truncated to
%                         an integer
%  g      numgrad x 1 complex double   gradient (G/cm), one sample per Tg:
%                         real part x gradient, imaginary part y gradient
%
%  Each sample takes the largest radial acceleration that the amplitude limit
%  min(Gmax, 1/(4258 * FOV(r) * Td)), the slew limit S and the sampling
%  density of N interleaves allow (4258 Hz/G is the proton's gyromagnetic
%  ratio). The design stops at krmax or after ngmax samples; krmax <= 0
%  gives a 0 x 1 result. Errors: "Incorrect Input Argument List" (not eight
%  inputs), "Function has only one output", a message naming an input that
%  is not a real double or out of range ("Tg must be positive and finite",
%  ...), and "Waveform design failed (field of view not positive, or out of
%  memory)".
%
%  Example:
%    % 16 interleaves, FOV 24 cm at the centre falling to 4 cm less at 1 cycle/cm
%    g = spiralvd(15000, 4, 4e-6, 4e-6, 16, [24 -4], 5, 20000);
%    k = cumsum(g) * 4258 * 4e-6;      % k-space trajectory (cycles/cm)
%    [numel(g), abs(k(end))]            % samples, final k-space radius
