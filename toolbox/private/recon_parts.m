function c = recon_parts (v, op)
% Each subset's part of data v (the size of y), cut out once before the
% iterations: c{k} = v(op.part{k}{:}). With one subset the cells stay empty
% (the whole of v is used).
  c = cell (1, op.nsub);
  if op.nsub > 1
    for k = 1:op.nsub
      p = op.part{k};
      c{k} = v(p{:});
    end
  end
end
