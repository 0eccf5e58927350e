%!test
%! assert (true);
