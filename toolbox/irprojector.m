classdef irprojector < iroperator
% IRPROJECTOR  On-the-fly projector of a geometry: P * x, P' * y, no stored matrix.
%
%   P = irprojector (g)
%   P = irprojector (g, 'option', value, ...)
%
% Computes each projection from the geometry text g (from irgeom) pixel by
% pixel with the same model as irsystem, without storing the matrix: no
% generation time and no memory for the weights, at the price of computing
% the weights at every projection. A reconstruction loop takes either
% operator.
%
% Inputs:
%   g          char matrix from irgeom
% Options:
%   'support'  logical or numeric nx-by-ny mask: the pixels that are
%              projected (non-zero); default: the support line of g
%   'threads'  whole number from 1 to 1024, threads of each projection;
%              default: all cores; a larger count is lowered to the number
%              of cores (warning irplug:threadsCapped)
%   'verbose'  logical scalar: print the plug-in's progress lines
%              ("dsc_proj_pix i of n", every two seconds) and its notes
%              during each projection; default: false (silent)
%
% Operations (x an image, y a sinogram; any real class; single in gives
% single out, any other class double out):
%   y = P * x      x is nx-by-ny, (nx*ny)-by-k or nx-by-ny-by-k; y is
%                  nb-by-na, (nb*na)-by-k or nb-by-na-by-k
%   x = P' * y     back projection, the adjoint of P
%   B = P.block (k, n)   ordered subset k of n (k = 1 .. n): the angles
%                  k, k+n, k+2n, ... (counted from 1); B * x fills only their
%                  sinogram columns, B' * y uses only them
%   size (P), size (P, dim)   [nb*na, nx*ny]
%   mask (P)       logical nx-by-ny support
%
% Errors (identifier irplug:*): badSize, badClass, badOption, badGeometry,
% badIndex (P(i, j): operators cannot be indexed), pluginFailed (the
% plug-in failed: the message quotes the first of its FAIL lines).
%
% Example:
%   g = irgeom (2, 'nx', 32, 'nb', 40, 'na', 30);
%   P = irprojector (g, 'threads', 2);
%   x = zeros (32);  x(12:20, 10:22) = 1;
%   y = P * x;                        % 40 x 30 sinogram
%   b = P' * y;                       % 32 x 32 back projection
%   yb = P.block (1, 3) * x;          % angles 1, 4, 7, ...
%
% See also: irgeom, irsystem, sysmatop

  properties (SetAccess = private)
    nx = 0;           % image columns
    ny = 0;           % image rows
    nb = 0;           % bins per angle
    na = 0;           % angles
    threads = 1;      % threads of each projection
    text = '';        % the geometry text passed to sysmatop 'dsc,proj' / 'dsc,back'
    support = uint8 ([]);   % the uint8 nx-by-ny support passed beside it
  end
  properties (Access = private)
    chat = 0;         % chat level of each projection: 1 with 'verbose'
    iblock = 0;       % ordered subset iblock (from 0) of nblock
    nblock = 1;
  end

  methods
    function P = irprojector (g, varargin)
      opt = struct ('support', [], 'threads', default_threads (), 'verbose', false);
      opt = parse_options (opt, varargin, 'irprojector');
      P.threads = check_threads (opt.threads, 'irprojector');
      if ~(islogical (opt.verbose) || isnumeric (opt.verbose)) || ~isscalar (opt.verbose)
        error ('irplug:badOption', 'irprojector: ''verbose'' must be true or false, for example ''verbose'', true');
      end
      P.chat = double (opt.verbose ~= 0);
      info = geom_info (g, 'irprojector');
      % The projector reads all four sizes itself (nb and na are required,
      % ny defaults to nx): models 0, 1 and 8, whose defaults differ, get
      % them written out.
      names = {'nx', 'ny', 'nb', 'na'};
      sizes = [info.nx info.ny info.nb info.na];
      for i = 1:4
        if ~any (strncmp (info.lines, [names{i} ' '], numel (names{i}) + 1))
          info.lines{end + 1} = sprintf ('%s %d', names{i}, sizes(i));
        end
      end
      info.text = geom_text (info.lines);
      if ~isempty (opt.support)
        info = with_support (info, opt.support, 'irprojector');
      elseif isempty (info.mask)
        try
          info.mask = sysmatop ('dsc,mask', info.text, 0);
        catch e
          plugin_error (e, 'irprojector');
        end
      end
      P.nx = info.nx;  P.ny = info.ny;  P.nb = info.nb;  P.na = info.na;
      P.text = info.text;
      P.support = info.mask;
    end

    function y = mtimes (P, x)
      check_mtimes (P, x, 'irprojector');
      c = {P.support, int32(P.iblock), int32(P.nblock), int32(P.threads), int32(P.chat)};
      if ~P.adjoint
        y = op_apply (x, [P.nx P.ny], [P.nb P.na], 'irprojector', 'x', 'nx-by-ny image', ...
                      @(v) sysmatop ('dsc,proj', P.text, v, c{:}));
      else
        y = op_apply (x, [P.nb P.na], [P.nx P.ny], 'irprojector', 'y', 'nb-by-na sinogram', ...
                      @(v) sysmatop ('dsc,back', P.text, v, c{:}));
      end
    end

    function P = transpose (P)
      P.adjoint = ~P.adjoint;
    end

    function B = block (P, k, n)
      check_block (k, n, P.na, P.nblock > 1, 'irprojector');
      B = P;
      B.iblock = k - 1;
      B.nblock = n;
    end

    function m = mask (P)
      m = P.support ~= 0;
    end

    function disp (P)
      what = 'P';
      if P.nblock > 1, what = sprintf ('block %d of %d of P', P.iblock + 1, P.nblock); end
      if P.adjoint, what = ['(' what ')''']; end
      fprintf ('  irprojector %s: %dx%d image <-> %dx%d sinogram (bins x angles), on the fly, %s\n', ...
               what, P.nx, P.ny, P.nb, P.na, threads_text (P.threads));
    end
  end

  methods (Access = protected)
    function s = dims (P)
      s = [P.nb * P.na, P.nx * P.ny];
    end
  end
end
