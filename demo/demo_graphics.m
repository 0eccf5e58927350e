function device = demo_graphics (outdir)
  % Prepares headless drawing and returns the print device for PNG files
  % ('' when no picture can be drawn on this machine).
  %
  % Without a display only the gnuplot toolkit draws; its own PNG terminal
  % (pngcairo) needs no Ghostscript. When the interpreter's default font
  % file is missing (it comes with an optional package), a system sans font
  % stands in for it under outdir.
  device = '';
  set (0, 'defaultfigurevisible', 'off');
  warning ('off', 'Octave:gnuplot-graphics');
  warning ('off', 'print:nogs');        % pngcairo needs no Ghostscript
  kits = available_graphics_toolkits ();
  if any (strcmp (kits, 'gnuplot'))
    graphics_toolkit ('gnuplot');
    device = '-dpngcairo';
  elseif ! isempty (kits) && ! isempty (getenv ('DISPLAY'))
    graphics_toolkit (kits{1});
    device = '-dpng';
  else
    printf ('no graphics toolkit: install gnuplot-nox for the pictures\n');
    return;
  end
  if ! can_draw_text ()
    font = strtrim (run_quietly ('fc-match -f "%{file}" sans'));
    if isempty (font)
      font = '/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf';
    end
    if exist (font, 'file')
      fontdir = fullfile (outdir, '.fonts');
      [~, ~] = mkdir (fontdir);
      for name = {'FreeSans', 'FreeSansBold', 'FreeSansOblique', 'FreeSansBoldOblique'}
        target = fullfile (fontdir, [name{1} '.otf']);
        if ! exist (target, 'file') && symlink (font, target) != 0
          copyfile (font, target);
        end
      end
      setenv ('OCTAVE_FONTS_DIR', fontdir);
    end
    if ! can_draw_text ()
      printf ('no usable font for the pictures: install fonts-freefont-otf\n');
      device = '';
    end
  end
end

function ok = can_draw_text ()
  % Tries to lay out a titled axes in a separate interpreter: this session
  % would remember a failed font load and never draw text afterwards.
  exe = fullfile (OCTAVE_HOME (), 'bin', 'octave-cli');
  if ! exist (exe, 'file')
    exe = 'octave-cli';
  end
  code = ["warning ('off', 'all'); graphics_toolkit ('" graphics_toolkit() "'); " ...
          "f = figure ('visible', 'off'); axes ('parent', f); title ('probe'); close (f);"];
  ok = system (sprintf ('"%s" --norc --no-history -q --eval "%s" >/dev/null 2>&1', exe, code)) == 0;
end

function out = run_quietly (cmd)
  [status, out] = system ([cmd ' 2>/dev/null']);
  if status != 0
    out = '';
  end
end
