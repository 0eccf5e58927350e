function wtf_write (buff, file, who)
% Writes a matrix buffer to the .wtf file 'file'. The buffer already is the
% image of such a file in this machine's byte order, so it is written as it
% is, with two changes in its ASCII part that reading undoes: the text lines,
% which the buffer keeps ended by zero bytes, end in newlines again, and a
% buffer without a "version" line (one fresh from generation) gets one in
% place of its comment, as the reader requires. Reading the file back gives
% the buffer's bytes from the header on, and a buffer that has been read
% from a file in full.
%
% The bytes go to a temporary file in the target's folder, which then
% replaces the target by a rename: a failure at any point leaves the target
% as it was (or absent), never a partial file under its name. Failures are
% irplug:badFile errors that name the path.
  if ~(ischar (file) && size (file, 1) == 1 && ~isempty (file))
    error ('irplug:badOption', '%s: the file must be a file name (char row), got %s', who, describe (file));
  end
  h = wtf_header (buff, who);
  head = ascii_part (buff(1:h.at - 2));
  folder = fileparts (file);
  if isempty (folder)
    folder = '.';
  end
  kind = file_kind (file);
  if strcmp (kind, 'dir')
    error ('irplug:badFile', '%s: cannot save to ''%s'': it is a folder; give a file name in it', who, file);
  end
  if ~strcmp (file_kind (folder), 'dir')
    error ('irplug:badFile', '%s: cannot save to ''%s'': the folder ''%s'' does not exist; create it first', who, file, folder);
  end
  if strcmp (kind, 'other')
    error ('irplug:badFile', '%s: cannot save to ''%s'': it exists and is not a regular file', who, file);
  end
  if strcmp (kind, 'file')
    [fid, msg] = fopen (file, 'r+');     % opens without truncating it
    if fid < 0
      error ('irplug:badFile', '%s: cannot save to ''%s'': the file cannot be written (%s)', who, file, msg);
    end
    fclose (fid);
  end
  tmp = sprintf ('%s.%06d.tmp', file, floor (1e6 * rand ()));
  [fid, msg] = fopen (tmp, 'w');
  if fid < 0
    error ('irplug:badFile', '%s: cannot save to ''%s'': cannot create a file in ''%s'' (%s)', who, file, folder, msg);
  end
  cleanup = onCleanup (@() remove_file (fid, tmp));   % also on an interrupt
  count = fwrite (fid, buff, 'uint8');
  if count == numel (buff) && fseek (fid, 0, 'bof') == 0
    count = count + fwrite (fid, head, 'uint8');
  end
  status = fclose (fid);
  if count ~= numel (buff) + numel (head) || status ~= 0
    error ('irplug:badFile', '%s: cannot save to ''%s'': writing ''%s'' failed (disk full?)', who, file, tmp);
  end
  [ok, msg] = rename_file (tmp, file);
  if ~ok
    error ('irplug:badFile', '%s: cannot save to ''%s'': renaming ''%s'' to it failed (%s)', who, file, tmp, msg);
  end
end

function a = ascii_part (a)
% The ASCII part as the file holds it: each text line ended by a newline,
% and a "version" line first when there is none. Its length is kept, so the
% header and the arrays keep their offsets.
  a = a(:);
  text = char (a.');
  if isempty (regexp (text, '(^|\x00|\n)version[ \t]', 'once'))
    v = uint8 (sprintf ('version\t2044\n')).';
    if numel (v) > numel (a)
      error ('irplug:badBuffer', 'irsystem: the buffer''s text part is too short for a version line');
    end
    a = [v; zeros(numel (a) - numel (v), 1, 'uint8')];
  end
  ends = find (a(1:end - 1) ~= 0 & a(1:end - 1) ~= 10 & a(2:end) == 0) + 1;
  a(ends) = 10;
end

function kind = file_kind (name)
% 'none', 'file' (a regular file), 'dir' or 'other' for the path name itself
% (exist would also search the load path for a bare name).
  if exist ('OCTAVE_VERSION', 'builtin')
    [st, err] = stat (name);
    if err ~= 0
      kind = 'none';
    elseif S_ISREG (st.mode)
      kind = 'file';
    elseif S_ISDIR (st.mode)
      kind = 'dir';
    else
      kind = 'other';
    end
  else
    f = java.io.File (name);
    if ~f.exists ()
      kind = 'none';
    elseif f.isFile ()
      kind = 'file';
    elseif f.isDirectory ()
      kind = 'dir';
    else
      kind = 'other';
    end
  end
end

function [ok, msg] = rename_file (from, to)
  if exist ('OCTAVE_VERSION', 'builtin')
    [err, msg] = rename (from, to);
    ok = err == 0;
  else
    [ok, msg] = movefile (from, to, 'f');
  end
end

function remove_file (fid, file)
% Closes and deletes the temporary file unless it has become the target.
  if any (fopen ('all') == fid)
    fclose (fid);
  end
  if ~strcmp (file_kind (file), 'none')
    delete (file);
  end
end
