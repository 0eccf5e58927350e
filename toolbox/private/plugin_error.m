function plugin_error (e, who)
% Raises the error e of a plug-in call again as an irplug:pluginFailed error
% of the toolbox function who. A plug-in ends a failed call with a short
% fixed message ("sysmatop", "pixdrive()") after printing its reasons as
% FAIL lines on standard error; sysmatop keeps the first of those lines, the
% innermost cause, and gives it back for sysmatop ('diag:fail'), so the
% error quotes it. Errors that carry an identifier (an interrupt, the
% interpreter's own errors, the toolbox's irplug:* errors) pass unchanged.
  if ~isempty (e.identifier)
    rethrow (e);
  end
  cause = '';
  if ~isempty (strfind (e.message, 'sysmatop')) || ~isempty (strfind (e.message, 'pixdrive'))
    try
      cause = sysmatop ('diag:fail');
    catch
      cause = '';
    end
  end
  if isempty (cause)
    error ('irplug:pluginFailed', '%s: the plug-in failed: %s', who, e.message);
  end
  error ('irplug:pluginFailed', '%s: sysmatop failed: %s (the first of its FAIL lines on standard error)', who, cause);
end
