function check_refusals (cases)
  % Each row of cases: a function handle that must raise an error, the
  % error's identifier and its exact message.
  for k = 1:rows (cases)
    try
      cases{k, 1} ();
      error ('accepted: case %d', k);
    catch err
      assert ({err.identifier, err.message}, cases(k, 2:3), sprintf ('case %d', k));
    end
  end
end
