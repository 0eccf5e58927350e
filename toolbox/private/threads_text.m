function s = threads_text (n)
% "1 thread" or "n threads", for the operators' display.
  if n == 1
    s = '1 thread';
  else
    s = sprintf ('%d threads', n);
  end
end
