function save_picture (device, file)
  % Writes the current figure to a PNG file and closes it.
  print (gcf (), device, '-r100', file);
  close (gcf ());
end
