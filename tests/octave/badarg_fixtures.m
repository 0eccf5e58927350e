% Fixtures of the bad-argument sweep (a script: it defines its variables in
% the caller's workspace). Valid arguments for every plug-in, so that a call
% with one argument changed reaches deep into the plug-in, and damaged
% matrix buffers and geometry texts. Seeded: the same names hold the same
% values in every child.
rand ('state', 13); randn ('state', 13);
K = 16; J = 6; L = 64;
h1 = rand (J*L + 1, 1);
ck = complex (randn (K, 1), randn (K, 1));
fm = complex (randn (20, 1), randn (20, 1));
tm = rand (20, 1) * K;
tm2 = rand (20, 2) * K;
Xk = complex (randn (K), randn (K));
x64 = complex (randn (64, 1));
zmap = complex (20 * ones (64, 1), randn (64, 1));
tt = complex ((0:31) * 4e-6);
A = complex (randn (10, 4), randn (10, 4));
u = complex (rand (10, 1), randn (10, 1));
v = (0:9)' / 10;
Xg = complex (randn (8), randn (8));
kx = rand (12, 1) * 8; ky = rand (12, 1) * 8;
px = 0.5 + rand (12, 1); py = 0.5 + rand (12, 1);
s = randn (4, 1);
vg = complex (randn (12, 1), randn (12, 1));
hl = single ([1 2 3 4]); dl = single ([0 1; -2 5]);
geo = geomtext ({'system 2', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'orbit 180', 'orbit_start 0', ...
                 'pixel_size 1', 'ray_spacing 1', 'strip_width 1', 'support all'});
B = sysmatop ('vlm:gensys', geo, 'row');
Bc = sysmatop ('vlm:gensys', geo, 'col');
x = single (rand (8, 6)); y = single (rand (14, 7));
G = sparse (double (rand (98, 48) > 0.9));
[~, ~] = unlink ('g.wtf');   % a saved matrix is never overwritten
sysmatop ('vlm:save', 'g.wtf', G, int32 (8), int32 (6), int32 (14), int32 (7), int32 (0));

% Damaged buffers: cut short, one word set to an extreme, bytes of noise,
% shifted, the wrong class.
h = find (B(1:end-1) == 12 & B(2:end) == 12, 1) + 1;   % header start (from 0)
word = @(b, at, val) [b(1:at); typecast(int32 (val), 'uint8')(:); b(at+5:end)];
Bd = {B(1:end-9), B(1:h+64), B(1:h), [uint8(7); B], word(B, h, 2), word(B, h+4, 7), ...
      word(B, h+20, 2^31-1), word(B, h+44, 2^31-1), word(B, h+52, -1), word(Bc, h+52, 65535), ...
      word(Bc, h+20, -5), word(B, numel (B) - 8, 2^31-1), word(Bc, numel (Bc) - 40, -2^31), ...
      uint8(floor (rand (900, 1) * 256)), double(B), B.', [B; B], int8(B)};
Bd{end+1} = B; Bd{end}(h + 128 + (1:300)) = uint8 (floor (rand (300, 1) * 256));

% Damaged geometry texts: sizes at the extremes, unknown models, missing
% NULs, noise.
geod = {geomtext({'system 2', 'nx 2147483647', 'ny 1', 'nb 1', 'na 1'}), ...
        geomtext({'system 3', 'nx 8', 'ny 6', 'nb 10', 'na 24', 'ring_radius 1e300'}), ...
        geomtext({'system 19', 'nx 8'}), geomtext({'system -1', 'nx 8'}), ...
        geomtext({'system 0', 'nx 8', 'ny 6', 'psf 100000 100000'}), ...
        geomtext({'system 2', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'support file /nonexistent.pgm'}), ...
        geomtext({'system 2', 'nx -8', 'ny 6', 'nb 0', 'na 7'}), ...
        geomtext({'system 13', 'nx 8', 'ny 6', 'nb 24', 'na 7', 'src_det_dis nan', 'obj2det_x 1e308'}), ...
        geomtext({'system 9', 'nx 8', 'ny 6', 'nb 14', 'na 7', 'stretch 0 0', 'support rect 0 0 1e9 1e9'}), ...
        geo(1:end-1, :), geo(:, 1:3), geo.', char(floor (rand (20, 8) * 256)), double(geo), ...
        strrep(geo, '8', char (0))};
