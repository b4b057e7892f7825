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

% densify: a coarse stimulus, one value per 40 samples, upsampled by 40.
coarse = [0 0 1 3 4 4 2 0 -1 -1 0 1 2 2 1 0 0 0 0 0]';
stimulus = densify(coarse, 40);
fprintf('densify: %d coarse samples -> %d rows\n', numel(coarse), numel(stimulus));
fprintf('  rows 100..104: %s (between coarse samples 3 and 4: 1 and 3)\n', ...
        mat2str(stimulus(100:104)', 17));

% slidedot: a forward smoothing kernel over the summed current.
kernel = exp(-(0:19) / 5);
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
    fig = figure('visible', 'off');
    set(fig, 'paperunits', 'inches', 'paperposition', [0 0 10 8]);
    samples = twin(1):twin(2);
    subplot(3, 1, 1);
    plot(samples, currents(:, 1), 'b', samples, currents(:, 2), 'r');
    hold on;
    inWindow = spikes(spikes >= twin(1) & spikes <= twin(2));
    top = max(currents(:));
    plot([inWindow'; inWindow'], [1.15; 1.35] * top * ones(1, numel(inWindow)), 'k');
    hold off;
    ylim([min(currents(:)) * 1.1, 1.4 * top]);
    title('pulsesum: spikes (ticks), excitatory (blue) and inhibitory (red) current');
    xlabel('sample');
    subplot(3, 1, 2);
    % Coarse sample m (from 0) lands on row 19 + 40 m (from 0) of the result.
    plot(0:numel(stimulus) - 1, stimulus, 'b', (0:numel(coarse) - 1) * 40 + 19, coarse, 'ko');
    title('densify: coarse stimulus (circles) upsampled by 40 (line)');
    xlabel('sample');
    subplot(3, 1, 3);
    plot(samples, total, 'color', [0.6 0.6 0.6]);
    hold on;
    plot(samples, smooth, 'b', 'linewidth', 1.5);
    hold off;
    title('slidedot: summed current (grey) and forward-smoothed (blue)');
    xlabel('sample');
    if inOctave
        print(fig, '-dpngcairo', '-r100', pngfile);
    else
        print(fig, '-dpng', '-r100', pngfile);
    end
    close(fig);
    fprintf('figure: %s\n', pngfile);
catch err
    fprintf('no figure: plotting is not available here (%s)\n', err.message);
end
warning(warnings);
end
