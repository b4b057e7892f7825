function spikefold_demo(pngfile)
%SPIKEFOLD_DEMO Spike currents, an upsampled stimulus and a filter, with a figure.
%   SPIKEFOLD_DEMO sums post-spike current waveforms of a synthetic spike
%   train over a window with PULSESUM, upsamples a coarse stimulus with
%   DENSIFY, smooths the summed current with SLIDEDOT, prints numbers that
%   a plain loop checks, and draws the three in spikefold_demo.png in the
%   current folder. SPIKEFOLD_DEMO(PNGFILE) writes the figure there.
%   Without a plotting toolkit the demonstration says so and still runs.

if nargin < 1
    pngfile = fullfile(pwd, 'spikefold_demo.png');
end

% A spike train: 60 distinct whole sample numbers in 0 .. 1199, ascending.
spikes = unique(mod((1:60)' * 389, 1201));
spikes = spikes(spikes < 1200);

% Two current waveforms of 60 samples: a fast excitatory alpha function and
% a slower, weaker inhibitory one.
t = (0:59)';
h = [t .* exp(-t / 4) / 4, -0.4 * exp(-t / 15)];

% pulsesum: their sum over the window 200 .. 999 (800 samples).
twin = [200 999];
currents = pulsesum(spikes, h, twin);
fprintf('pulsesum: %d spikes, window %d..%d, result %dx%d\n', numel(spikes), twin(1), ...
        twin(2), size(currents, 1), size(currents, 2));
s = 600;                                    % a sample to check by hand
near = spikes(spikes <= s & spikes > s - 60);
byHand = 0;
for p = near'
    byHand = byHand + h(s - p + 1, 1);
end
fprintf('  excitatory current at sample %d: %.17g (spikes at %s)\n', s, ...
        currents(s - twin(1) + 1, 1), mat2str(near'));
fprintf('  the same summed in a plain loop: %.17g, equal: %d\n', byHand, ...
        currents(s - twin(1) + 1, 1) == byHand);

% densify: a coarse stimulus, one value per 80 samples (8 ms), upsampled by
% 80 onto the window's samples; beyond both ends it ramps to zero.
coarse = [2 3 1 4 3 0 -1 1 2 1.5]';
stimulus = densify(coarse, 80);
fprintf('densify: %d coarse samples -> %d rows\n', numel(coarse), numel(stimulus));
fprintf('  rows 200..204: %s (from coarse sample 3, value 1, towards sample 4, value 4)\n', ...
        mat2str(stimulus(200:204)', 17));

% slidedot: a forward smoothing kernel over the summed current.
kernel = exp(-(0:199) / 50);
kernel = kernel / sum(kernel);
total = sum(currents, 2)';
smooth = slidedot(total, kernel);
i = 300;
byHand = 0;
for l = 1:numel(kernel)
    byHand = byHand + kernel(l) * total(i + l - 1);
end
fprintf('slidedot: smoothed current at position %d: %.17g\n', i, smooth(i));
fprintf('  the same summed in a plain loop: %.17g, equal: %d\n', byHand, smooth(i) == byHand);

drawFigure(pngfile, twin, spikes, currents, coarse, stimulus, total, smooth);
end

function drawFigure(pngfile, twin, spikes, currents, coarse, stimulus, total, smooth)
% Three panels on one time axis in ms at a sampling rate of 10 kHz, each
% showing what its function does at the edges: the window's clipping, the
% ramps to zero, the kernel cut short at the end.
inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
% The toolkits' notices (gnuplot is discouraged, no Ghostscript) are not
% the demonstration's business.
warnings = warning('off', 'all');
try
    if inOctave
        toolkits = available_graphics_toolkits();
        if isempty(getenv('DISPLAY')) && any(strcmp(toolkits, 'gnuplot'))
            graphics_toolkit('gnuplot');
        elseif isempty(toolkits)
            error('no graphics toolkit');
        end
        % A font that fontconfig finds on a bare system.
        set(0, 'defaultaxesfontname', 'DejaVu Sans', 'defaulttextfontname', 'DejaVu Sans');
    end
    fs = 10;                                 % samples per ms (10 kHz)
    ms = @(samples) samples / fs;
    samples = twin(1):twin(2);
    span = [0, 120];                         % the whole spike train, in ms
    edges = ms([twin(1), twin(2)]);
    grey = [0.55 0.55 0.55];
    fig = figure('visible', 'off');
    % 1600 x 1000 pixels: gnuplot's png terminal draws 72 pixels per inch.
    set(fig, 'paperunits', 'inches', 'paperposition', [0 0 1600 1000] / 72);

    % A: pulsesum, the currents summed over the window, clipped at its edges.
    ax = axes('position', [0.08 0.72 0.88 0.22]);
    peak = max(currents(:));
    bottom = min(currents(:)) * 1.25;
    top = peak * 1.9;
    plot(ax, ms(samples), currents(:, 1), 'b', ms(samples), currents(:, 2), 'r', 'linewidth', 1.2);
    hold(ax, 'on');
    plot(ax, [ms(spikes)'; ms(spikes)'], [1.45; 1.8] * peak * ones(1, numel(spikes)), 'k');
    plot(ax, [edges; edges], [bottom bottom; top top], 'k--');
    hold(ax, 'off');
    xlim(ax, span);
    ylim(ax, [bottom, top]);
    ylabel(ax, 'current (nA)');
    legend(ax, {'excitatory', 'inhibitory', 'spikes'}, 'location', 'southwest');
    title(ax, 'A   pulsesum(spikes, h, [200 999]): each spike''s currents, summed over the window (dashed)');
    text(ax, 1, peak * 1.2, 'before the window:');
    text(ax, 1, peak * 0.95, 'not in the result');
    text(ax, edges(1) + 0.4, peak * 1.2, '<- a current begun before the window is clipped');
    text(ax, edges(2) + 1, peak * 1.2, 'after the window:');
    text(ax, edges(2) + 1, peak * 0.95, 'spikes add nothing');

    % B: densify, the coarse stimulus upsampled by 80. Coarse sample m
    % (from 0) lands on row 39 + 80 m (from 0); the first and last 40 rows
    % ramp from and to a zero that stands one step beyond each end.
    ax = axes('position', [0.08 0.41 0.88 0.22]);
    rows = twin(1) + (0:numel(stimulus) - 1);
    at = twin(1) + 39 + 80 * (0:numel(coarse) - 1);
    phantom = [at(1) - 80, at(end) + 80];
    plot(ax, ms(rows), stimulus, 'b', 'linewidth', 1.5);
    hold(ax, 'on');
    plot(ax, ms(at), coarse, 'ko', 'markersize', 7);
    plot(ax, ms([phantom(1), at(1)]), [0, coarse(1)], '--', 'color', grey, 'linewidth', 1.5);
    plot(ax, ms([at(end), phantom(2)]), [coarse(end), 0], '--', 'color', grey, 'linewidth', 1.5);
    plot(ax, ms(phantom), [0 0], 's', 'color', grey, 'markersize', 7);
    plot(ax, [edges; edges], [-2 -2; 5 5], 'k--');
    hold(ax, 'off');
    xlim(ax, span);
    ylim(ax, [-2, 5]);
    ylabel(ax, 'stimulus (arb. units)');
    legend(ax, {'densify(coarse, 80)', 'coarse samples, every 8 ms'}, 'location', 'northeast');
    title(ax, 'B   densify(coarse, 80): linear between samples; beyond the ends it ramps to zero');
    text(ax, 1, 3.9, 'ramps up from a zero');
    text(ax, 1, 3.2, 'one step before sample 1 (square)');
    text(ax, edges(2) + 1, -0.6, 'ramps down to a zero');
    text(ax, edges(2) + 1, -1.3, 'one step after the last');

    % C: slidedot, the summed current smoothed forward by a kernel of 200
    % samples; over the last 199 samples it is cut short at the signal's end.
    ax = axes('position', [0.08 0.09 0.88 0.22]);
    low = min(total) * 1.2;
    high = max(total) + 0.5 * (max(total) - min(total));
    plot(ax, ms(samples), total, 'color', grey);
    hold(ax, 'on');
    plot(ax, ms(samples), smooth, 'b', 'linewidth', 2);
    plot(ax, [edges; edges], [low low; high high], 'k--');
    plot(ax, ms(twin(2) - 199) * [1 1], [low high], 'k:', 'linewidth', 1.5);
    hold(ax, 'off');
    xlim(ax, span);
    ylim(ax, [low, high]);
    xlabel(ax, 'time (ms), sampled at 10 kHz; dashed: the window, samples 200 .. 999');
    ylabel(ax, 'current (nA)');
    legend(ax, {'summed current', 'slidedot(sum, kernel of 200 samples)'}, 'location', 'southwest');
    title(ax, 'C   slidedot(sum, kernel): forward-weighted sums; the kernel is cut short at the end');
    text(ax, ms(twin(2) - 199) + 0.4, high - 0.12 * (high - low), 'last 199 samples: the kernel cut short,');
    text(ax, ms(twin(2) - 199) + 0.4, high - 0.24 * (high - low), 'fewer terms, no zero padding');

    if inOctave
        print(fig, '-dpngcairo', pngfile);
    else
        print(fig, '-dpng', '-r72', pngfile);
    end
    close(fig);
    fprintf('figure: %s\n', pngfile);
catch err
    fprintf('no figure: plotting is not available here (%s)\n', err.message);
end
warning(warnings);
end
