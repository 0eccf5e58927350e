function [op, y] = recon_operator (G, y, who, nsub)
% The system operator and data of a reconstruction, checked before any
% work, with the projections of its nsub ordered subsets.
%   G     irsystem or irprojector (images nx-by-ny, sinograms nb-by-na,
%         subsets are angles k, k+nsub, ...) or a real numeric matrix m-by-n
%         (images n-by-1, subsets are rows k, k+nsub, ...)
%   y     data: one sinogram (nb-by-na or (nb*na)-by-1) or a stack of L
%         (nb-by-na-by-L or (nb*na)-by-L); for a matrix m-by-L
% op holds
%   ishape, yshape   [nx ny L] and [nb na L] (matrix: [n 1 L], [m 1 L])
%   columns          true when y came as columns: the image goes back as
%                    (nx*ny)-by-L
%   mask             logical ishape(1:2) support (pixels outside stay 0)
%   forw (x, k), back (v, k)   subset k of nsub (k = 0: the whole operator);
%                    x is ishape; v and forw's result are yshape for k = 0
%                    and the subset's part of the data (size (y(p{:})),
%                    p = part{k}) for k > 0
%   part{k}          subscripts of subset k's part of the data: v(p{:})
%   grouping         'row', 'col' or '' (not a stored matrix)
% and y is returned in double, shaped yshape.
  if isa (G, 'irsystem') || isa (G, 'irprojector')
    op.ishape = [G.nx G.ny];
    op.yshape = [G.nb G.na];
    nparts = G.na;
    op.mask = mask (G);
    if isa (G, 'irsystem')
      op.grouping = G.grouping;
    else
      op.grouping = '';
    end
    if ~isequal (size (G), [G.nb * G.na, G.nx * G.ny])
      error ('irplug:badOption', '%s: give the system operator G itself, not its transpose G''', who);
    end
  elseif (isnumeric (G) || islogical (G)) && ismatrix (G)
    if ~isreal (G) || ~all (isfinite (nonzeros (G)))
      error ('irplug:badValue', '%s: a matrix G must be real with finite entries', who);
    end
    [m, n] = size (G);
    op.ishape = [n 1];
    op.yshape = [m 1];
    nparts = m;
    op.mask = true (n, 1);
    op.grouping = '';
  else
    error ('irplug:badClass', '%s: G must be an irsystem or irprojector operator or a numeric matrix, got %s', ...
           who, describe (G));
  end

  % The data: one sinogram or a stack, as arrays or as columns.
  if ~((isnumeric (y) || islogical (y)) && isreal (y))
    error ('irplug:badClass', '%s: y must be real numeric data, got %s', who, describe (y));
  end
  nb = op.yshape(1);  na = op.yshape(2);
  sz = size (y);
  op.columns = false;
  if numel (sz) <= 3 && sz(1) == nb && sz(2) == na && ~(na == 1 && numel (sz) > 2)
    L = prod (sz(3:end));
  elseif numel (sz) == 2 && sz(1) == nb * na && na > 1
    L = sz(2);
    op.columns = true;
  elseif na == 1 && numel (sz) == 2 && sz(1) == nb
    L = sz(2);
  else
    error ('irplug:badSize', '%s: y must be %dx%d data of G (or %dx%dxL, %dxL for a stack), got %s', ...
           who, nb, na, nb, na, nb * na, dims_text (y));
  end
  if L < 1
    error ('irplug:badSize', '%s: y is empty (%s): give at least one sinogram', who, dims_text (y));
  end
  recon_finite (y, who, 'y');
  op.ishape = [op.ishape L];
  op.yshape = [op.yshape L];
  y = reshape (double (y), op.yshape);

  % Subsets: a whole number from 1 to the number of angles (rows).
  if ~(isnumeric (nsub) && isscalar (nsub) && isreal (nsub) && nsub == round (nsub) && nsub >= 1 && nsub <= nparts)
    error ('irplug:badOption', '%s: ''subsets'' must be a whole number from 1 to %d (the %s), got %s', ...
           who, nparts, plural_parts (G), describe (nsub));
  end
  if nsub > 1 && strcmp (op.grouping, 'col')
    error ('irplug:badGrouping', ['%s: ordered subsets (''subsets'' > 1) need a row-grouped matrix: ' ...
           'irsystem (g, ''grouping'', ''row'')'], who);
  end
  op.nsub = double (nsub);
  % Each subset's part of the data, as subscripts into yshape: v(p{:}).
  op.part = cell (1, op.nsub);
  for k = 1:op.nsub
    if na > 1
      op.part{k} = {':', k:op.nsub:na, ':'};
    else
      op.part{k} = {k:op.nsub:nb, 1, ':'};
    end
  end
  if isnumeric (G) || islogical (G)
    A = double (G);
    op.forw = @(x, k) mat_forw (A, op.part, x, k, op.yshape);
    op.back = @(v, k) mat_back (A, op.part, v, k, op.ishape);
  else
    % Subsets in the compact form (sinograms of the subset's angles only)
    % where the operator has it, else the full-size form, cut down here.
    B = cell (1, op.nsub);
    compact = op.nsub > 1;
    for k = 1:op.nsub
      if op.nsub == 1
        B{k} = G;
      elseif compact
        try
          B{k} = G.block (k, op.nsub, 'compact');
        catch
          compact = false;
        end
      end
      if op.nsub > 1 && ~compact
        B{k} = G.block (k, op.nsub);
      end
    end
    if compact
      op.forw = @(x, k) apply (G, B, x, k);
      op.back = @(v, k) apply_back (G, B, v, k);
    else
      op.forw = @(x, k) cut (apply (G, B, x, k), op.part, k);
      op.back = @(v, k) apply_back (G, B, fill (v, op.part, k, op.yshape), k);
    end
  end
end

function s = plural_parts (G)
  if isnumeric (G) || islogical (G)
    s = 'rows of G';
  else
    s = 'angles';
  end
end

function v = apply (G, B, x, k)
  if k > 0
    G = B{k};
  end
  v = G * x;
end

function v = apply_back (G, B, v, k)
  if k > 0
    G = B{k};
  end
  v = G' * v;
end

function v = cut (v, part, k)
  if k > 0
    v = v(part{k}{:});
  end
end

function f = fill (v, part, k, yshape)
  if k > 0
    f = zeros (yshape);
    f(part{k}{:}) = v;
  else
    f = v;
  end
end

function v = mat_forw (A, part, x, k, yshape)
  L = yshape(3);
  x = reshape (x, [], L);
  if k == 0
    v = reshape (A * x, yshape);
  else
    rows = part{k}{1};
    v = reshape (A(rows, :) * x, [numel(rows) 1 L]);
  end
end

function x = mat_back (A, part, v, k, ishape)
  L = ishape(3);
  v = reshape (v, [], L);
  if k == 0
    x = A' * v;
  else
    x = A(part{k}{1}, :)' * v;
  end
  x = reshape (x, ishape);
end
