classdef irsystem < iroperator
% IRSYSTEM  Stored sparse system matrix as an operator: G * x, G' * y.
%
%   G = irsystem (g)
%   G = irsystem (g, 'option', value, ...)
%   G = irsystem ([], 'file', name)
%
% Generates the system matrix of the geometry text g (from irgeom) once and
% keeps it, in single precision, for any number of projections. The
% operator maps an image of nx-by-ny pixels to a sinogram of nb bins by na
% angles.
%
% Inputs:
%   g          char matrix from irgeom; [] with 'file'
% Options:
%   'grouping' char: 'row' (default; needed for ordered subsets) or 'col'
%              (needed for certainty factors and coordinate descent)
%   'support'  logical or numeric nx-by-ny mask: the pixels that are
%              unknowns (non-zero); default: the support line of g
%   'threads'  whole number from 1 to 1024, threads of each projection;
%              default: all cores; a larger count is lowered to the number
%              of cores (warning irplug:threadsCapped)
%   'file'     char: read this .wtf file instead of generating
%   'verbose'  logical scalar: show the progress of the generation (a line
%              every two seconds with the share done and the time left);
%              default: false
%
% Before generating, irsystem estimates the weight count from the geometry
% (sysmatop 'vlm:estimate') and refuses, with irplug:tooLarge, a matrix
% whose buffer would pass 2 GB or whose generation (about twice the
% buffer) would not fit in this machine's memory: use irprojector then.
%
% Operations (x an image, y a sinogram; any real class; single in gives
% single out, any other class double out):
%   y = G * x      x is nx-by-ny, (nx*ny)-by-k or nx-by-ny-by-k; y is
%                  nb-by-na, (nb*na)-by-k or nb-by-na-by-k
%   x = G' * y     the exact adjoint (back projection)
%   x = (G.^2)' * y   back projection with squared weights
%   B = G.block (k, n)   ordered subset k of n (k = 1 .. n): the angles
%                  k, k+n, k+2n, ... (counted from 1). B * x fills only the
%                  sinogram columns of those angles (the others are 0) and
%                  B' * y uses only them. Needs row grouping.
%   B = G.block (k, n, 'compact')   the same subset at the cost of its rays:
%                  B * x is nb-by-nk (nk = numel (k:n:na), the block's angles
%                  in order; (nb*nk)-by-m or nb-by-nk-by-m for stacks) and
%                  B' * yb takes such a yb. size (B) is [nb*nk, nx*ny]. The
%                  form ordered-subset methods use: no zero-filled sinogram.
%   size (G), size (G, dim)   [nb*na, nx*ny] (dim may be a vector; 1 for
%                  dim > 2)
%   nnz (G)        number of stored weights (of a block: of its rays)
%   mask (G)       logical nx-by-ny support
%   sparse (G)     double sparse (nb*na)-by-(nx*ny) matrix
%   save (G, file) writes the stored matrix as a .wtf file: its buffer as it
%                  is, with its grouping, through a temporary file in the
%                  same folder that then replaces file. G', G.^2 and blocks
%                  are refused (save G itself). irsystem ([], 'file', file)
%                  reads it back.
%   G(i, j)        refused: operators cannot be indexed; use sparse (G)
%   q = certainty (G, wi, kind)   single na-by-nx-by-ny certainty factors of
%                  the nb-by-na weights wi; kind 'stayman' (default) or
%                  'nuyts'. Needs column grouping.
%   [x, dqi] = pscd (G, x, dqi, wi, dj)   one coordinate-descent sweep over
%                  the support: x nx-by-ny, dqi nb-by-na (wi .* (G*x - data)),
%                  wi nb-by-na weights, dj = (G.^2)' * wi; all converted to
%                  single. Returns the new x and the updated dqi. Needs
%                  column grouping.
%   certainty and pscd take G itself: G', G.^2 and blocks are refused.
%
% Errors (identifier irplug:*): badSize, badClass, badOption, badGrouping,
% badGeometry, badFile (save), badIndex, badBuffer, pluginFailed (the
% plug-in failed: the message quotes the first of its FAIL lines).
%
% Example:
%   g = irgeom (2, 'nx', 32, 'nb', 40, 'na', 30, 'tiny', 0.01);
%   G = irsystem (g, 'threads', 1);
%   x = zeros (32);  x(12:20, 10:22) = 1;
%   y = G * x;                        % 40 x 30 sinogram
%   b = G' * y;                       % 32 x 32 back projection
%   B = G.block (2, 5);               % angles 2, 7, 12, ...
%   yb = B * x;
%   fprintf ('%d weights, size %dx%d\n', nnz (G), size (G, 1), size (G, 2));
%
% See also: irgeom, irprojector, sysmatop

  properties (SetAccess = private)
    nx = 0;           % image columns
    ny = 0;           % image rows
    nb = 0;           % bins per angle
    na = 0;           % angles
    grouping = 'row'; % 'row' or 'col'
    threads = 1;      % threads of each projection
    buffer = uint8 ([]);   % the matrix buffer that sysmatop's 'vlm:' commands take
  end
  properties (Access = private)
    squared = false;  % G.^2 (only its adjoint applies)
    iblock = 0;       % ordered subset iblock (from 0) of nblock
    nblock = 1;
    compact = false;  % a block whose sinograms hold only its angles
  end
  % Copies of the plug-in arguments for speed, not saved with the object
  % (they hold the buffer a second time): block rebuilds plug when it is
  % missing, and a compact block without fast takes the checked path.
  properties (Access = private, Transient)
    % The plug-in arguments of the whole matrix (buffer, thread count,
    % image and sinogram sizes), gathered once by the constructor, so that
    % block reads one property instead of seven.
    plug = [];
    % A compact block's plug-in arguments, gathered once by block, so that
    % applying it reads two properties: with one-angle blocks, the
    % interpreter's work around each call costs about as much as the
    % projection itself.
    fast = [];
  end

  methods
    function G = irsystem (g, varargin)
      opt = struct ('grouping', 'row', 'support', [], 'threads', default_threads (), 'file', '', 'verbose', false);
      opt = parse_options (opt, varargin, 'irsystem');
      if ~(ischar (opt.grouping) && any (strcmp (opt.grouping, {'row', 'col'})))
        error ('irplug:badOption', 'irsystem: ''grouping'' must be ''row'' or ''col'', got %s', describe (opt.grouping));
      end
      G.threads = check_threads (opt.threads, 'irsystem');
      if ~isempty (opt.file)
        if ~(ischar (opt.file) && size (opt.file, 1) == 1)
          error ('irplug:badOption', 'irsystem: ''file'' must be a file name (char row), got %s', describe (opt.file));
        end
        if ~exist (opt.file, 'file')
          error ('irplug:badOption', 'irsystem: file ''%s'' not found', opt.file);
        end
        try
          G.buffer = sysmatop ('vlm:read', opt.file, int32 (0));
        catch e
          plugin_error (e, 'irsystem');
        end
        h = wtf_header (G.buffer);
        G.nx = h.nx;  G.ny = h.ny;  G.nb = h.nb;  G.na = h.na;  G.grouping = h.group;
        if ~isempty (g)
          info = geom_info (g, 'irsystem');
          if ~isequal ([info.nx info.ny info.nb info.na], [h.nx h.ny h.nb h.na])
            error ('irplug:badGeometry', 'irsystem: file ''%s'' holds a %dx%d to %dx%d matrix, g describes %dx%d to %dx%d', ...
                   opt.file, h.nx, h.ny, h.nb, h.na, info.nx, info.ny, info.nb, info.na);
          end
        end
        G.plug = plug_args (G);
        return;
      end
      info = geom_info (g, 'irsystem');
      if ~isempty (opt.support)
        info = with_support (info, opt.support, 'irsystem');
      end
      G.nx = info.nx;  G.ny = info.ny;  G.nb = info.nb;  G.na = info.na;
      G.grouping = opt.grouping;
      if ~(islogical (opt.verbose) || isnumeric (opt.verbose)) || ~isscalar (opt.verbose)
        error ('irplug:badOption', 'irsystem: ''verbose'' must be true or false, for example ''verbose'', true');
      end
      check_matrix_size (info, opt.grouping);
      chat = int32 (0);
      if opt.verbose
        chat = int32 (-1);   % progress lines only
      end
      try
        G.buffer = sysmatop ('vlm:gensys', info.text, opt.grouping, info.mask, chat);
      catch e
        plugin_error (e, 'irsystem');
      end
      G.plug = plug_args (G);
    end

    function y = mtimes (G, x)
      % The common cases of reconstruction loops, the whole matrix or a
      % compact block applied to a single image or sinogram (single or
      % double), go straight to the plug-in with the arguments gathered once
      % (by the constructor for the whole matrix, by block for a compact
      % block): a few property reads and built-in tests (each costs about a
      % microsecond: with one-angle blocks the work around the call is a
      % good part of its time).
      if isa (G, 'irsystem') && (isa (x, 'single') || (isa (x, 'double') && ~issparse (x))) && isreal (x)
        f = G.fast;
        if isempty (f) && G.nblock == 1 && ~G.squared && ~isempty (G.plug)
          f = G.plug.whole;
        end
        if ~isempty (f)
          if G.adjoint
            want = f.bsino;
            cmd = f.cmd{2};
          else
            want = f.img;
            cmd = f.cmd{1};
          end
          sz = size (x);
          if numel (sz) == 2 && sz(1) == want(1) && sz(2) == want(2)
            try
              if isa (x, 'single')
                y = sysmatop (cmd, f.buffer, f.nt, x, f.tail{:});
              else
                y = double (sysmatop (cmd, f.buffer, f.nt, single (x), f.tail{:}));
              end
            catch e
              plugin_error (e, 'irsystem');
            end
            return;
          end
        end
      end
      check_mtimes (G, x, 'irsystem');
      chat = int32 (0);
      nt = int32 (G.threads);
      b = int32 ([G.iblock, G.nblock]);
      img = [G.nx G.ny];
      sino = [G.nb G.na];
      if G.squared
        if ~G.adjoint
          error ('irplug:badOption', 'irsystem: G.^2 applies only transposed: (G.^2)'' * y');
        end
        y = op_apply (x, sino, img, 'irsystem', 'y', 'nb-by-na sinogram', ...
                      @(v) sysmatop ('vlm:back2', G.buffer, int32 (1), v, chat));
      elseif G.compact
        bsino = [G.nb, numel(G.iblock + 1:G.nblock:G.na)];
        if ~G.adjoint
          y = op_apply (x, img, bsino, 'irsystem', 'x', 'nx-by-ny image', ...
                        @(v) sysmatop ('vlm:proj,compact', G.buffer, nt, v, b(1), b(2), chat));
        else
          y = op_apply (x, bsino, img, 'irsystem', 'y', 'nb-by-nk sinogram of the block''s angles', ...
                        @(v) sysmatop ('vlm:back,compact', G.buffer, nt, v, b(1), b(2), chat));
        end
      elseif ~G.adjoint && G.nblock == 1
        y = op_apply (x, img, sino, 'irsystem', 'x', 'nx-by-ny image', ...
                      @(v) sysmatop ('vlm:forw', G.buffer, nt, v, chat));
      elseif G.adjoint && G.nblock == 1
        y = op_apply (x, sino, img, 'irsystem', 'y', 'nb-by-na sinogram', ...
                      @(v) sysmatop ('vlm:back', G.buffer, nt, v, chat));
      elseif ~G.adjoint
        y = op_apply (x, img, sino, 'irsystem', 'x', 'nx-by-ny image', ...
                      @(v) sysmatop ('vlm:proj,block', G.buffer, nt, v, b(1), b(2), chat));
      else
        y = op_apply (x, sino, img, 'irsystem', 'y', 'nb-by-na sinogram', ...
                      @(v) sysmatop ('vlm:back,block', G.buffer, nt, v, b(1), b(2), chat));
      end
    end

    function G = transpose (G)
      G.adjoint = ~G.adjoint;
    end

    function G = power (G, p)
      if ~(isa (G, 'irsystem') && isnumeric (p) && isscalar (p) && p == 2) || G.squared || G.nblock > 1
        error ('irplug:badOption', 'irsystem: only G.^2 of the whole matrix is defined');
      end
      G.squared = true;
    end

    function n = nnz (G)
      % The stored weights of G, G' and G.^2 alike; of a block, those of its
      % rays, from the group lengths of the row-grouped buffer.
      h = wtf_header (G.buffer);
      n = h.nwt;
      if G.nblock > 1
        nray = G.nb * G.na;
        if ~strcmp (h.group, 'row') || h.lengths + 4 * nray > numel (G.buffer)
          error ('irplug:badBuffer', 'irsystem: the buffer of a block must be a row-grouped matrix');
        end
        len = reshape (double (typecast (G.buffer(h.lengths + (1:4 * nray)), 'int32')), G.nb, G.na);
        n = sum (sum (len(:, G.iblock + 1:G.nblock:end)));
      end
    end

    function B = block (G, k, n, form)
      % Each property read or write, built-in test and function call costs
      % a microsecond or more, and one-angle blocks are made by the hundred:
      % the common case reads three properties and writes four, and the
      % compact block's plug-in arguments start from the template that the
      % constructor made.
      p = G.plug;
      if isempty (p)
        p = plug_args (G);   % an object made without the constructor (loaded)
      end
      nested = G.nblock > 1 || G.squared;
      % A whole-number block k of n <= na passes; anything else (or a block
      % of a block) gets check_block's test and message.
      if nested || ~(isnumeric (k) && isnumeric (n) && isscalar (k) && isscalar (n) && k >= 1 && k <= n && ...
                     n <= p.na && k == fix (k) && n == fix (n))
        check_block (k, n, p.na, nested, 'irsystem');
      end
      compact = false;
      if nargin > 3
        if ~strcmp (form, 'compact')
          error ('irplug:badOption', 'irsystem: the form of a block must be ''compact'' (or left out), got %s', describe (form));
        end
        compact = n > 1;
      end
      if ~p.row && n > 1
        error ('irplug:badGrouping', 'irsystem: ordered subsets need a row-grouped matrix: irsystem (g, ''grouping'', ''row'')');
      end
      B = G;
      B.iblock = k - 1;
      B.nblock = n;
      if compact
        B.compact = true;
        % the buffer is shared with G, not copied
        f = p.fast;
        f.tail = {int32(k - 1), int32(n), int32(0)};
        f.bsino = [p.nb, floor((p.na - k) / n) + 1];
        B.fast = f;
      end
    end

    function m = mask (G)
      try
        m = sysmatop ('vlm:mask', G.buffer) ~= 0;
      catch e
        plugin_error (e, 'irsystem');
      end
    end

    function A = sparse (G)
      try
        [A, ~, ~, ~, ~, flipped] = sysmatop ('vlm:mat', G.buffer, int32 (0));
      catch e
        plugin_error (e, 'irsystem');
      end
      if flipped
        A = A.';
      end
      if G.nblock > 1
        keep = false (G.nb, G.na);
        keep(:, G.iblock + 1:G.nblock:end) = true;
        if G.compact
          A = A(keep(:), :);
        else
          A(~keep(:), :) = 0;
        end
      end
      if G.squared
        A = A .^ 2;
      end
      if G.adjoint
        A = A.';
      end
    end

    function save (G, file)
      if G.adjoint || G.nblock > 1 || G.squared
        error ('irplug:badOption', 'irsystem: save writes the stored matrix G itself, not %s: save (G, file)', state_name (G));
      end
      wtf_write (G.buffer, file, 'irsystem');
    end

    function q = certainty (G, wi, kind)
      if nargin < 3
        kind = 'stayman';
      end
      cmd = struct ('stayman', 'vlm:stayman2', 'nuyts', 'vlm:nuyts2');
      if ~(ischar (kind) && isfield (cmd, kind))
        error ('irplug:badOption', 'irsystem: kind must be ''stayman'' or ''nuyts'', got %s', describe (kind));
      end
      need_plain (G, 'certainty');
      need_col (G, 'certainty');
      wi = sinogram_arg (G, wi, 'wi');
      try
        q = sysmatop (cmd.(kind), G.buffer, wi);
      catch e
        plugin_error (e, 'irsystem');
      end
    end

    function [x, dqi] = pscd (G, x, dqi, wi, dj)
      need_plain (G, 'pscd');
      need_col (G, 'pscd');
      x = image_arg (G, x, 'x');
      dj = image_arg (G, dj, 'dj');
      wi = sinogram_arg (G, wi, 'wi');
      dqi = sinogram_arg (G, dqi, 'dqi');
      dqi(1) = dqi(1);      % a private copy: the sweep updates dqi in place
      try
        x = sysmatop ('vlm:pscd', G.buffer, x, dqi, wi, dj);
      catch e
        plugin_error (e, 'irsystem');
      end
    end

    function disp (G)
      fprintf ('  irsystem %s: %dx%d image <-> %dx%d sinogram (bins x angles), %s grouped, %d weights, %s\n', ...
               state_name (G), G.nx, G.ny, G.nb, G.na, G.grouping, nnz (G), threads_text (G.threads));
    end
  end

  methods (Access = private)
    function need_col (G, what)
      if ~strcmp (G.grouping, 'col')
        error ('irplug:badGrouping', 'irsystem: %s needs a column-grouped matrix: irsystem (g, ''grouping'', ''col'')', what);
      end
    end

    function need_plain (G, what)
      if G.adjoint || G.nblock > 1 || G.squared
        error ('irplug:badOption', 'irsystem: %s takes the stored matrix G itself, not %s: %s (G, ...)', what, state_name (G), what);
      end
    end

    function s = state_name (G)
      % What G stands for, as the user wrote it: G, G', G.^2, a block.
      s = 'G';
      if G.squared, s = 'G.^2'; end
      if G.nblock > 1, s = sprintf ('block %d of %d of G', G.iblock + 1, G.nblock); end
      if G.compact, s = sprintf ('G.block (%d, %d, ''compact'')', G.iblock + 1, G.nblock); end
      if G.adjoint
        if G.squared || G.nblock > 1
          s = ['(' s ')'''];
        else
          s = [s ''''];
        end
      end
    end

    function v = image_arg (G, v, name)
      v = single_arg (v, [G.nx G.ny], 'irsystem', name, 'nx-by-ny image');
    end

    function v = sinogram_arg (G, v, name)
      v = single_arg (v, [G.nb G.na], 'irsystem', name, 'nb-by-na sinogram');
    end
  end

  methods (Access = private)
    function p = plug_args (G)
      % The plug-in call of mtimes: commands forward and back, the buffer
      % and thread count, the arguments after the operand (tail), and the
      % operand sizes. whole: the whole matrix; fast: the template of a
      % compact block (block sets its tail and bsino).
      p = struct ('nb', G.nb, 'na', G.na, 'row', strcmp (G.grouping, 'row'));
      p.whole = struct ('buffer', G.buffer, 'nt', int32 (G.threads), 'cmd', {{'vlm:forw', 'vlm:back'}}, ...
                        'tail', {{int32(0)}}, 'img', [G.nx G.ny], 'bsino', [G.nb G.na]);
      p.fast = p.whole;
      p.fast.cmd = {'vlm:proj,compact', 'vlm:back,compact'};
    end
  end

  methods (Access = protected)
    function s = dims (G)
      s = [G.nb * G.na, G.nx * G.ny];
      if G.compact
        s(1) = G.nb * numel (G.iblock + 1:G.nblock:G.na);
      end
    end
  end
end

