function y = op_apply (v, in, out, who, name, kind, call)
% Checks the operand v of an operator that maps in(1)-by-in(2) arrays to
% out(1)-by-out(2) arrays and applies call to it.
%   v     real numeric or logical: in(1)-by-in(2), prod(in)-by-k or
%         in(1)-by-in(2)-by-k
%   call  function of the single-precision data, giving the result in the
%         matching output shape (out, prod(out)-by-k or out-by-k)
% The result is single for single v and double for any other class. A
% sparse v is taken as the full array it stands for. A failure of the
% plug-in becomes an irplug:pluginFailed error that quotes its cause.
  if ~((isnumeric (v) || islogical (v)) && isreal (v))
    error ('irplug:badClass', '%s: %s must be real (any numeric class), got %s', who, name, describe (v));
  end
  sz = size (v);
  if numel (sz) <= 3 && sz(1) == in(1) && sz(2) == in(2)
    oshape = [out, sz(3:end)];
  elseif numel (sz) == 2 && sz(1) == prod (in)
    oshape = [prod(out), sz(2)];
  else
    error ('irplug:badSize', '%s: %s must be an %s (%dx%d), got %s', who, name, kind, in(1), in(2), dims_text (v));
  end
  if isempty (v)
    y = zeros (oshape, 'double');
  else
    if issparse (v)
      v = full (v);
    end
    try
      y = call (single (v));
    catch e
      plugin_error (e, who);
    end
  end
  if isa (v, 'single')
    y = single (y);
  else
    y = double (y);
  end
end
