function check_mtimes (A, x, cls)
% The operands of A * x for an operator class cls: the operator on the
% left, a numeric (or logical) array on the right.
  if ~isa (A, cls)
    error ('irplug:badClass', '%s: only the operator times an array is defined (operator on the left)', cls);
  end
  if ~(isnumeric (x) || islogical (x))
    error ('irplug:badClass', '%s: the operand must be a numeric array, got %s', cls, describe (x));
  end
end
