% demo_check(): runs the demonstration in a temporary folder. Every value
% it prints must be the one it computed, and its own checks must say
% equal; every element of each function's result is summed again here in
% a plain loop, bit for bit; and where gnuplot is installed the figure must
% be there as PNG, PDF and SVG. Which plotting toolkits there are is asked
% in Octave only; in MATLAB a figure the demonstration says it wrote must
% be there.
function demo_check()
  out = tempname();
  mkdir(out);
  cleanup = onCleanup(@() remove_folder(out));
  png = fullfile(out, 'demo.png');
  text = evalc('d = spikefold_demo(png);');
  fprintf('%s', text);
  if (numel(strfind(text, 'equal: 1')) ~= 3 || ~isempty(strfind(text, 'equal: 0')))
    error('the demonstration''s checks did not agree');
  end

  % Each function's whole result against a plain loop.
  check_bits(d.stimulus, densify_loop(d.coarse, d.step), 'demo: densify');
  check_bits(d.currentE, pulsesum_loop(d.excitatory, d.epsc, d.twin), ...
             'demo: pulsesum, excitatory');
  check_bits(d.currentI, pulsesum_loop(d.inhibitory, d.ipsc, d.twin), ...
             'demo: pulsesum, inhibitory');
  check_bits(d.smoothed, slidedot_same_loop(d.train, d.kernel), 'demo: slidedot');
  check_bits(d.estimate, d.smoothed(d.half + (1:numel(d.estimate))).', 'demo: the estimate');

  % The printed values are those results: row r is sample r - 1, 0.1 ms.
  printed = {'stimulus at ([0-9.]+) ms[^:]*: (\S+)', d.stimulus;
             'excitatory current at ([0-9.]+) ms: (\S+) pA', d.currentE;
             'rate estimated at ([0-9.]+) ms: (\S+) Hz', d.estimate};
  for i = 1:size(printed, 1)
    tok = regexp(text, printed{i, 1}, 'tokens', 'once');
    if (isempty(tok))
      error('the demonstration did not print a line matching ''%s''', printed{i, 1});
    end
    row = round(str2double(tok{1}) * d.fs / 1000) + 1;
    values = printed{i, 2};
    if (str2double(tok{2}) ~= values(row))
      error('the demonstration printed %s for row %d, which holds %.17g', tok{2}, row, ...
            values(row));
    end
  end

  if exist('OCTAVE_VERSION', 'builtin')
    gnuplot = any(strcmp(available_graphics_toolkits(), 'gnuplot'));
  else
    gnuplot = false;
  end
  files = strcat(fullfile(out, 'demo'), {'.png', '.pdf', '.svg'});
  if (~isempty(strfind(text, 'figure:')) || gnuplot)
    for f = files
      if (~exist(f{1}, 'file'))
        error('the demonstration wrote no %s', f{1});
      end
    end
  end
end

% Upsampling written out row by row, as densify's help gives it for one
% column.
function y = densify_loop(x, nb)
  dt = 1 / nb;
  h = fix(nb / 2);
  k = nb - h;
  m = numel(x);
  y = zeros(nb * m, 1);
  for q = 1:k
    y(q) = x(1) * ((q + h) * dt);
  end
  for j = 1:m - 1
    for q = 1:nb
      y(k + (j - 1) * nb + q) = (q * x(j + 1) + (nb - q) * x(j)) * dt;
    end
  end
  for i = 0:h - 1
    y(nb * m - h + i + 1) = x(m) * ((nb - 1 - i) * dt);
  end
end

% Each spike's waveform added into the window, spike by spike, in order.
function y = pulsesum_loop(spikes, h, twin)
  t0 = twin(1);
  t1 = twin(2);
  y = zeros(t1 - t0 + 1, 1);
  for p = spikes'
    for t = max(p, t0):min(p + numel(h) - 1, t1)
      y(t - t0 + 1) = y(t - t0 + 1) + h(t - p + 1);
    end
  end
end

% Every position's forward sum, the kernel cut short at the end: term l
% added to every position that has it, in kernel order, each product and
% sum rounded on its own.
% slidedot(x, kernel, 'same'): lag k = r - 1 - floor(m / 2) at element r,
% the sum from +0 over l = 1 .. m of kernel(l) * x(k + l) where sample
% k + l lies in x, l ascending.
function y = slidedot_same_loop(x, kernel)
  n = numel(x);
  m = numel(kernel);
  y = zeros(size(x));
  for r = 1:n
    k = r - 1 - floor(m / 2);
    s = 0;
    for l = 1:m
      if (k + l >= 1 && k + l <= n)
        s = s + kernel(l) * x(k + l);
      end
    end
    y(r) = s;
  end
end
