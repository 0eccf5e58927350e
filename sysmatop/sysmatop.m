%SYSMATOP  Sparse tomographic system matrices: read, generate, apply, convert.
%
%  A system matrix G maps an image of nx x ny pixels (pixel ix + iy*nx) to a
%  sinogram of nb bins x na angles (ray ib + ia*nb). The "vlm:" commands keep
%  G in a uint8 column array, the buffer, that the caller passes back with
%  every command; the plug-in keeps nothing between calls.
%
%  [buff, nx, ny, nb, na] = sysmatop('vlm:read', 'file.wtf', chat)
%  buff = sysmatop('vlm:gensys', args, grouping [, support] [, chat])
%      args: geometry text, one line per column, each ended by char(0);
%      grouping 'col' or 'row'; support uint8 nx x ny, or [] for the
%      text's own "support" line
%  sysmatop('vlm:print', buff)                 summary on standard output
%  mask = sysmatop('vlm:mask', buff)           uint8 nx x ny support
%
%  y = sysmatop('vlm:forw',  buff, nthread, x, chat)   y = G * x
%  x = sysmatop('vlm:back',  buff, nthread, y, chat)   x = G' * y
%  x = sysmatop('vlm:back2', buff, nthread, y, chat)   x = (G.^2)' * y
%  y = sysmatop('vlm:proj,block', buff_row, nthread, x, iblock, nblock, chat)
%  x = sysmatop('vlm:back,block', buff_row, nthread, y, iblock, nblock, chat)
%      block iblock of nblock: the angles iblock, iblock+nblock, ... (from 0);
%      the rows of other angles of y are zero
%      images are [nx ny], [nx ny nz] or [nx*ny nz]; sinograms likewise with
%      [nb na]; all single precision. More than one thread, and proper
%      blocks, need a row-grouped buffer.
%
%  q = sysmatop('vlm:stayman2', buff_col, wi)   [na nx ny] single:
%      sum_{i in I_a} gij^2 wi(i) / sum_{i in I_a} gij^2 per pixel j, angle a
%  q = sysmatop('vlm:nuyts2', buff_col, wi)     sum_{i in I_a} gij^2 wi(i)
%  [xnew, dqi] = sysmatop('vlm:pscd', buff_col, x, dqi, wi, dj)
%      one coordinate-descent sweep over the support pixels in order; the
%      updated dqi (nb x na) is the second output. It is also written back
%      into the caller's dqi array in place, and so into every variable
%      that shares that array's data (keep = dqi does; keep = dqi + 0 not).
%
%  [mat, nx, ny, nb, na, is_transpose] = sysmatop('vlm:mat', buff, chat)
%  [mat, nx, ny, nb, na, is_transpose] = sysmatop('vlm:load', 'file.wtf' [, mask])
%      double sparse matrix: G for a column-grouped matrix, G' (is_transpose
%      1) for a row-grouped one; mask (uint8 nx x ny, column grouping only)
%      keeps the columns of the masked pixels
%  sysmatop('vlm:save', 'file.wtf', mat, nx, ny, nb, na [, chat [, row_grouped]])
%      mat: nb*na x nx*ny double sparse; n*, chat, row_grouped int32
%
%  nthread, chat, iblock, nblock are int32 scalars; chat 0 is silent.
%
%  Older commands keep one matrix inside the plug-in instead of a buffer
%  (one thread, chat level 1 unless the call starts with 'chat', level):
%  [nx, ny, nb, na] = sysmatop('read', 'file.wtf')
%  sysmatop('gensys', args, grouping [, support])
%      either one replaces the matrix held before
%  sysmatop('free')                 releases it (so does clear sysmatop)
%  sysmatop('print'), mask = sysmatop('mask')
%  y = sysmatop('mult', x)          also 'forw', 'proj'; x = G' * y: 'back',
%                                   x = (G.^2)' * y: 'back2'
%  y = sysmatop('proj,block', x, iblock, nblock)    (row grouped)
%  x = sysmatop('back,block', y, iblock, nblock)    (row grouped)
%  q = sysmatop('stayman2', wi), q = sysmatop('nuyts2', wi)   (col grouped)
%  [xnew, dqi] = sysmatop('pscd', x, dqi, wi, dj, [])         (col grouped)
%  [mat, nx, ny, nb, na, is_transpose] = sysmatop('load', 'file.wtf' [, mask])
%  A failure prints a trace of FAIL lines on standard error and raises the
%  error "sysmatop". sysmatop() alone prints the usage texts.
%
%  Example:
%    [buff, nx, ny] = sysmatop('vlm:read', 'tomo.wtf', int32(0));
%    y = sysmatop('vlm:forw', buff, int32(1), single(ones(nx, ny)), int32(0));
