%SYSMATOP  Sparse tomographic system matrices: generate, read, apply, convert, save.
%
%  A system matrix G maps an image of nx x ny pixels (pixel ix + iy*nx, from
%  0) to a sinogram of nb radial bins x na angles (ray ib + ia*nb). Images
%  and sinograms are single precision. The first argument, a string, picks
%  one of three families of commands:
%
%    'vlm:...'  the matrix lives in a uint8 column array, the buffer, that
%               the caller keeps and passes back with every command; the
%               plug-in keeps nothing between calls
%    'dsc,...'  project on the fly from the geometry text, storing no matrix
%    others     older commands that keep one matrix inside the plug-in
%
%  Shared arguments:
%    buff     uint8 column array made by 'vlm:gensys' or 'vlm:read'. buff_row
%             and buff_col mark commands that need a row-grouped (one group
%             per ray) or column-grouped (one group per pixel) matrix.
%    args     geometry text: a char matrix with one "key value" line per
%             COLUMN, each column ended by char(0) inside it (see the
%             example). "system" picks one of the 19 geometry models (0 to
%             18); "nx", "ny", "nb", "na" give the sizes; the other keys
%             belong to the model (lengths such as pixel and bin sizes in
%             any one unit, e.g. cm; angles in degrees).
%    nthread  int32 scalar, threads to use (at least 1); lowered, with a
%             WARN, to the work there is and to 4 per core, and silently
%             for small blocks. The result has the same bits for every
%             thread count.
%    chat     int32 scalar, 0 for silence; higher values print Note lines
%    x        image, single: [nx ny], [nx ny nz] or [nx*ny nz]
%    y        sinogram, single: [nb na], [nb na nz] or [nb*na nz]
%             (a stack of nz slices takes one pass over the matrix per 8
%             slices, each slice getting the bits of a one-slice call; the
%             output has the matching shape)
%
%  Making and reading a matrix
%    buff = sysmatop('vlm:gensys', args, grouping)
%    buff = sysmatop('vlm:gensys', args, grouping, support)
%    buff = sysmatop('vlm:gensys', args, grouping, support, chat)
%        grouping: 'row' (one group per ray: needed for blocks of angles)
%        or 'col' (one group per pixel). support: uint8 nx x ny
%        mask of the pixels that get columns, or uint8([]) for none; give
%        uint8([]) whenever chat is given without a mask. The caller's mask
%        is used only when args has no "support" line or a line starting
%        "support array"; any other "support" line ("support all", "support
%        ellipse x0 y0 rx ry", "support file name", ...) wins over the mask.
%        Without either, generation fails with "support array requires
%        support_in". chat int32(-1) prints progress only: a line every
%        two seconds with the share of the pass done and the time left,
%        and one at the end of each pass (counting, filling).
%    [nwt, bytes, mem] = sysmatop('vlm:estimate', args, grouping)
%    [nwt, bytes, mem] = sysmatop('vlm:estimate', args, grouping, support)
%        estimate, without generating, of the matrix 'vlm:gensys' would
%        make: its weight count nwt (as generation counts them, before it
%        removes weights of 0) and buffer size in bytes, from a sample of
%        at most 64 x 64 pixels at 64 angles through the model itself
%        (exact for smaller geometries); mem is this machine's memory in
%        bytes. Generation needs about 2*bytes at its peak.
%    [buff, nx, ny, nb, na] = sysmatop('vlm:read', 'file.wtf', chat)
%        reads a .wtf file of the machine's byte order into a buffer
%    sysmatop('vlm:print', buff)        summary of the matrix on standard output
%    mask = sysmatop('vlm:mask', buff)  uint8 nx x ny support of the matrix
%
%  Applying a matrix
%    y = sysmatop('vlm:forw',  buff, nthread, x, chat)   y = G * x
%    x = sysmatop('vlm:back',  buff, nthread, y, chat)   x = G' * y
%    x = sysmatop('vlm:back2', buff, nthread, y, chat)   x = (G.^2)' * y
%    y = sysmatop('vlm:proj,block', buff_row, nthread, x, iblock, nblock, chat)
%    x = sysmatop('vlm:back,block', buff_row, nthread, y, iblock, nblock, chat)
%        block iblock of nblock (int32 scalars, iblock from 0) holds the
%        angles iblock, iblock+nblock, ... below na; the rows of y for other
%        angles are zero (forward) or ignored (back). Any block but (0, 1)
%        needs a row-grouped matrix.
%    yb = sysmatop('vlm:proj,compact', buff_row, nthread, x, iblock, nblock, chat)
%    x = sysmatop('vlm:back,compact', buff_row, nthread, yb, iblock, nblock, chat)
%        the same block with sinograms of its angles only: yb is nb x nk
%        (nk = the block's angle count; [nb nk nz] or [nb*nk nz] for
%        stacks), angle q of yb being angle iblock + (q-1)*nblock. Costs the
%        block's rays only; needs row grouping and 0 <= iblock < nblock.
%
%  Certainty factors and coordinate descent (column-grouped matrices)
%    q = sysmatop('vlm:stayman2', buff_col, wi)
%        wi: single nb x na weights; q: single [na nx ny] with
%        q(a,j) = sum_{i in angle a} g_ij^2 wi(i) / sum_{i in angle a} g_ij^2
%    q = sysmatop('vlm:nuyts2', buff_col, wi)     q(a,j) = sum g_ij^2 wi(i)
%    xnew = sysmatop('vlm:pscd', buff_col, x, dqi, wi, dj)
%    [xnew, dqi_new] = sysmatop('vlm:pscd', buff_col, x, dqi, wi, dj)
%        one sweep of coordinate descent over the support pixels in order,
%        minimising sum wi (G x - data)^2 / 2 subject to x >= 0, from
%        x (single nx x ny), dqi = wi .* (G x - data) (single nb x na), wi
%        (single nb x na) and dj = (G.^2)' * wi (single nx x ny). The
%        updated dqi is WRITTEN INTO THE INPUT ARRAY dqi IN PLACE, and so
%        into every variable that shares its data (keep = dqi shares it;
%        keep = dqi + 0 is a copy); it is also the optional second output.
%
%  Conversion to and from Octave sparse matrices (double, so twice the memory)
%    [mat, nx, ny, nb, na, is_transpose] = sysmatop('vlm:mat', buff, chat)
%    [mat, nx, ny, nb, na, is_transpose] = sysmatop('vlm:load', 'file.wtf')
%    [mat, nx, ny, nb, na, is_transpose] = sysmatop('vlm:load', 'file.wtf', mask)
%        mat is G (nb*na x nx*ny, is_transpose 0) for a column-grouped
%        matrix and G' (is_transpose 1) for a row-grouped one; a mask
%        (uint8 nx x ny, column grouping only) keeps the columns of its
%        pixels, in pixel order. Outputs after mat are doubles. As in every
%        projection, a pixel whose support byte is 0 has an empty column
%        in a column-grouped matrix whatever the buffer stores for it, and
%        zero weights are not stored.
%    sysmatop('vlm:save', 'file.wtf', mat, nx, ny, nb, na)
%    sysmatop('vlm:save', 'file.wtf', mat, nx, ny, nb, na, chat, row_grouped)
%        mat: nb*na x nx*ny double sparse G; nx, ny, nb, na, chat and
%        row_grouped int32 scalars. The file is COLUMN GROUPED unless
%        row_grouped is int32(1). Stored zeros are kept as weights. An
%        existing file is replaced only after a yes on standard input.
%
%  On-the-fly projection (nothing stored; same geometry models)
%    y = sysmatop('dsc,proj', args, x, support, ia_start, ia_inc, nthread, chat)
%    x = sysmatop('dsc,back', args, y, support, ia_start, ia_inc, nthread, chat)
%        support: uint8 nx x ny mask used as given, or uint8([]) for the
%        text's "support" line (without one, a centred ellipse and a
%        warning); ia_start, ia_inc (at least 1), nthread, chat: int32
%        scalars. Only the angles ia_start, ia_start+ia_inc, ... are
%        projected (the other rows of y stay zero) or back-projected. A
%        failure raises the error "pixdrive()".
%    mask = sysmatop('dsc,mask', args, chat)
%        uint8 nx x ny support the text describes; chat is a DOUBLE scalar
%
%  Older commands, on one matrix held inside the plug-in (one thread; each
%  prints WARN "obsolete sysmatop use"; chat level 1 unless the call starts
%  with 'chat', level):
%    [nx, ny, nb, na] = sysmatop('read', 'file.wtf')
%    sysmatop('gensys', args, grouping)
%    sysmatop('gensys', args, grouping, support)
%        either replaces the matrix held before (with a warning)
%    sysmatop('free')                     releases it (so does clear sysmatop)
%    sysmatop('print')                    summary
%    mask = sysmatop('mask')              uint8 nx x ny support
%    y = sysmatop('mult', x)              y = G * x (also 'forw', 'proj')
%    x = sysmatop('back', y)              x = G' * y
%    x = sysmatop('back2', y)             x = (G.^2)' * y
%    y = sysmatop('proj,block', x, iblock, nblock)     (row grouped)
%    x = sysmatop('back,block', y, iblock, nblock)     (row grouped)
%    q = sysmatop('stayman2', wi), q = sysmatop('nuyts2', wi)   (col grouped)
%    [xnew, dqi_new] = sysmatop('pscd', x, dqi, wi, dj, [])     (col grouped;
%        dqi is updated in place as for 'vlm:pscd')
%    [mat, nx, ny, nb, na, is_transpose] = sysmatop('load', 'file.wtf' [, mask])
%    e.g. sysmatop('chat', 0, 'print')
%
%  A failure prints a trace of "FAIL <unit> <line>: <reason>" lines on
%  standard error, innermost first, and raises the error "sysmatop" (or
%  "pixdrive()" for the 'dsc,' commands). Generation prints WARN lines in
%  normal use (zero weights, pixels outside the field of view, the text
%  copy); README.md, section Diagnostics, says which. sysmatop() alone
%  prints the usage texts.
%    cause = sysmatop('diag:fail')
%        the first FAIL line of the last call, "<unit> <line>: <reason>"
%        (its cause), or '' when that call printed none; the toolbox
%        quotes it in its irplug:pluginFailed errors
%
%  Example:
%    % a parallel-beam scanner (model 2): 48 bins x 30 angles over 180
%    % degrees, a 32 x 32 image, pixels and bins 1 cm wide
%    geom = char({'system 2', 'nx 32', 'ny 32', 'nb 48', 'na 30', ...
%                 'orbit 180', 'orbit_start 0', 'pixel_size 1', ...
%                 'ray_spacing 1', 'strip_width 1', 'support all'})';
%    geom(end+1, :) = char(0);                  % each column ends with a NUL
%    G = sysmatop('vlm:gensys', geom, 'row');   % the buffer, row grouped
%    x = zeros(32, 'single'); x(10:20, 12:18) = 1;
%    y = sysmatop('vlm:forw', G, int32(2), x, int32(0));    % 48 x 30 sinogram
%    b = sysmatop('vlm:back', G, int32(2), y, int32(0));    % 32 x 32 image
%    y1 = sysmatop('vlm:proj,block', G, int32(2), x, int32(1), int32(3), int32(0));
%    % the on-the-fly projector agrees with the stored matrix
%    yd = sysmatop('dsc,proj', geom, x, uint8([]), int32(0), int32(1), int32(2), int32(0));
%    max(abs(yd(:) - y(:)))
%    % to an Octave sparse matrix (G' for a row-grouped buffer), a file and back
%    [A, nx, ny, nb, na, is_transpose] = sysmatop('vlm:mat', G, int32(0));
%    f = [tempname() '.wtf'];                  % a new file: no overwrite question
%    sysmatop('vlm:save', f, A', int32(nx), int32(ny), int32(nb), int32(na));
%    Gc = sysmatop('vlm:read', f, int32(0));    % column grouped
%    delete(f);
%    d = reshape(A' * double(x(:)), nb, na) - y;  max(abs(d(:)))
