function result = spikefold_demo(outfile)
%SPIKEFOLD_DEMO One second of a voltage-clamp experiment, with a figure.
%   SPIKEFOLD_DEMO tells one story on one time axis, sampled at 10 kHz:
%     - a stimulus given as one value every 10 ms is upsampled onto the
%       10 kHz axis with DENSIFY; it sets the firing rate of an excitatory
%       input, about 30 Hz on average;
%     - a Poisson-like excitatory train follows that rate, and an
%       inhibitory train fires at 20 Hz, both from a generator started
%       the same way each run, so every run draws the same spikes;
%     - PULSESUM lays an excitatory and an inhibitory post-synaptic current
%       at each of their spikes, in the voltage-clamp convention: inward
%       (excitatory) current negative, outward (inhibitory) positive;
%     - SLIDEDOT smooths the excitatory train with a Gaussian kernel into a
%       centred estimate of the rate (the 'same' shape: the kernel's middle
%       on each sample), the train starting half a kernel early so that the
%       spikes just before the window count.
%   It prints one value of each function next to the same value summed in
%   a plain loop, and draws the figure into spikefold_demo.png,
%   spikefold_demo.pdf and spikefold_demo.svg in the current folder.
%
%   SPIKEFOLD_DEMO(FILE) writes FILE (a .png) and the .pdf and .svg beside
%   it under the same name. D = SPIKEFOLD_DEMO(...) also returns the inputs
%   and results as a struct, for checking them.
%
%   In Octave the figure is drawn by gnuplot through its own terminals
%   (pngcairo, pdfcairo, svg), which need neither a display nor
%   Ghostscript; Octave's -dpng and -dpdf through its OpenGL toolkits
%   would need Ghostscript. Without gnuplot the demonstration says so and
%   still prints its numbers. In MATLAB, print draws all three itself.
%
%   See also DENSIFY, PULSESUM, SLIDEDOT, SPIKEFOLD_EXAMPLES.

if nargin < 1
    outfile = fullfile(pwd, 'spikefold_demo.png');
end

fs = 10000;                    % samples per second
n = fs;                        % one second: samples 0 .. n-1
ms = 1000 / fs;                % ms per sample

% --- densify: the stimulus, one value every 10 ms, onto the 10 kHz axis ---
% Gaussian noise from a generator started the same way each run, smoothed
% over about 100 ms and scaled to -1 .. 1.
step = 100;                    % samples per stimulus value (10 ms)
taps = sin(pi * (1:11) / 12) .^ 2;
% rng, the form both hosts document (MATLAB discourages rand('state')
% and randn('state')); the caller's generator is given back at the end.
previousGenerator = rng();
restoreGenerator = onCleanup(@() rng(previousGenerator));
rng(8);
raw = filter(taps / sum(taps), 1, randn(n / step + 10, 1));
coarse = raw(11:end) / max(abs(raw(11:end)));
stimulus = densify(coarse, step);
% Row r of the result stands for stimulus position 1 + (r - k)/step, k
% given by densify's help: stimulus value j lands on row k + (j-1)*step,
% the middle of its 10-ms bin. Row r is sample r - 1 of the recording.
k = step - fix(step / 2);
coarseSamples = k - 1 + (0:numel(coarse) - 1)' * step;
rate = 30 + 25 * stimulus;     % the excitatory rate, Hz: 5 .. 55

% --- the spike trains, drawn sample by sample --------------------------
% Half a smoothing kernel (120 ms) of spikes before the recording starts,
% at the mean rates, so that currents and the smoothed rate are already
% under way at time 0.
lead = 1200;
rng(5);
pSpike = [30 * ones(lead, 1); rate] / fs;
excitatory = find(rand(lead + n, 1) < pSpike) - 1 - lead;     % sample numbers, ascending
inhibitory = find(rand(lead + n, 1) < 20 / fs) - 1 - lead;
inE = excitatory(excitatory >= 0);
inI = inhibitory(inhibitory >= 0);

% --- pulsesum: the post-synaptic currents over the recording, in pA ------
t = (0:fs * 30 / 1000 - 1)' * ms;                  % 30 ms of waveform
epscShape = exp(-t / 5) - exp(-t / 0.5);           % rise 0.5 ms, decay 5 ms
epsc = -60 * epscShape / max(epscShape);           % inward: negative
t = (0:fs * 100 / 1000 - 1)' * ms;                 % 100 ms of waveform
ipscShape = exp(-t / 15) - exp(-t / 1);            % rise 1 ms, decay 15 ms
ipsc = 30 * ipscShape / max(ipscShape);            % outward: positive
twin = [0, n - 1];
currentE = pulsesum(excitatory, epsc, twin);
currentI = pulsesum(inhibitory, ipsc, twin);
net = currentE + currentI;

% --- slidedot: the rate estimated from the excitatory spikes -------------
% Each spike is a pulse of area 1 spike (fs per sample), summed against a
% Gaussian of sd 40 ms that covers +-120 ms, centred on each sample by the
% 'same' shape. The train starts 120 ms early, so that the spikes of those
% 120 ms reach the first samples of the window; towards its end the kernel
% runs past the train and the estimate is cut short there.
sd = 400;
half = 3 * sd;
kernel = exp(-0.5 * ((-half:half) / sd) .^ 2);
kernel = kernel / sum(kernel);
train = zeros(1, half + n);
train(excitatory(excitatory >= -half) + half + 1) = fs;
smoothed = slidedot(train, kernel, 'same');
estimate = smoothed(half + (1:n)).';    % estimate(r): centred on sample r - 1

% --- what it printed, checked by plain loops -----------------------------
fprintf('one second at 10 kHz: %d excitatory spikes (%d Hz), %d inhibitory (%d Hz)\n', ...
        numel(inE), numel(inE), numel(inI), numel(inI));

r = 4321;                      % a row between stimulus values
j = floor((r - k) / step) + 1;
q = r - k - (j - 1) * step;
byHand = (q * coarse(j + 1) + (step - q) * coarse(j)) * (1 / step);
fprintf('densify: stimulus at %.1f ms, between values %d and %d: %.17g\n', (r - 1) * ms, j, ...
        j + 1, stimulus(r));
fprintf('  the same by its interpolation formula: %.17g, equal: %d\n', byHand, ...
        stimulus(r) == byHand);

% A sample to sum by hand: 1 ms after the first spike of the recording
% that follows another within 5 ms, where two currents overlap.
pair = find(diff(inE) < 5 * fs / 1000, 1) + 1;
s = inE(pair) + fs / 1000;
near = excitatory(excitatory <= s & excitatory > s - numel(epsc));
byHand = 0;
for p = near'
    byHand = byHand + epsc(s - p + 1);
end
fprintf('pulsesum: excitatory current at %.1f ms: %.17g pA (spikes at %s ms)\n', s * ms, ...
        currentE(s - twin(1) + 1), mat2str(near' * ms));
fprintf('  the same summed in a plain loop: %.17g, equal: %d\n', byHand, ...
        currentE(s - twin(1) + 1) == byHand);

i = 2501;
byHand = 0;
for l = 1:numel(kernel)
    byHand = byHand + kernel(l) * train(i + l - 1);
end
fprintf('slidedot: rate estimated at %.1f ms: %.17g Hz (drawn from %.1f Hz)\n', (i - 1) * ms, ...
        estimate(i), rate(i));
fprintf('  the same summed in a plain loop: %.17g, equal: %d\n', byHand, estimate(i) == byHand);

if nargout > 0
    result = struct('fs', fs, 'coarse', coarse, 'step', step, 'stimulus', stimulus, ...
                  'rate', rate, 'excitatory', excitatory, 'inhibitory', inhibitory, ...
                  'epsc', epsc, 'ipsc', ipsc, 'twin', twin, 'currentE', currentE, ...
                  'currentI', currentI, 'kernel', kernel, 'train', train, ...
                  'smoothed', smoothed, 'estimate', estimate, 'half', half);
end

figure_ = struct('ms', ms, 'n', n, 'coarse', coarse, 'coarseSamples', coarseSamples, ...
                 'stimulus', stimulus, 'rate', rate, 'inE', inE, 'inI', inI, ...
                 'currentE', currentE, 'currentI', currentI, 'net', net, ...
                 'estimate', estimate, 'half', half, 'sd', sd);
drawFigure(outfile, figure_);
end

function drawFigure(outfile, d)
% Four panels on one time axis: the stimulus, the spikes, the currents, the
% rate. Each line is named in its own colour in the right margin, beside
% its panel, where no data are.
inOctave = exist('OCTAVE_VERSION', 'builtin') ~= 0;
% The toolkits' notices (gnuplot is discouraged, no Ghostscript) are not
% the demonstration's business.
warnings = warning('off', 'all');
try
    if inOctave
        if ~any(strcmp(available_graphics_toolkits(), 'gnuplot'))
            error('gnuplot is not installed (Debian: gnuplot-nox)');
        end
        graphics_toolkit('gnuplot');
        font = 'DejaVu Sans';                        % one that fontconfig finds on a bare system
    else
        font = 'Helvetica';
    end
    [folder, base] = fileparts(outfile);
    files = {fullfile(folder, [base '.png']), fullfile(folder, [base '.pdf']), ...
             fullfile(folder, [base '.svg'])};
    time = (0:d.n - 1)' * d.ms;                      % ms
    span = [0, d.n * d.ms];                          % the last sample ends at 1000 ms
    blue = [0.00 0.35 0.75];
    red = [0.80 0.15 0.10];
    grey = [0.45 0.45 0.45];
    lightBlue = [0.45 0.65 0.95];
    lightRed = [0.95 0.50 0.45];
    fig = figure('visible', 'off', 'color', 'w');
    % The PNG is 1600 x 1200 pixels: gnuplot's cairo terminals draw 72
    % pixels per inch.
    set(fig, 'paperunits', 'inches', 'paperposition', [0 0 1600 1200] / 72, ...
             'papersize', [1600 1200] / 72);
    set(fig, 'defaultaxesfontname', font, 'defaulttextfontname', font, ...
             'defaultaxesfontsize', 20, 'defaulttextfontsize', 20);
    left = 0.13;
    width = 0.63;

    % A: the stimulus, as given and upsampled.
    ax = axes('position', [left 0.79 width 0.15]);
    plot(ax, time, d.stimulus, 'color', blue, 'linewidth', 3);
    hold(ax, 'on');
    plot(ax, d.coarseSamples * d.ms, d.coarse, 'o', 'color', 'k', 'markersize', 3, ...
         'markerfacecolor', 'k');
    hold(ax, 'off');
    setAxes(ax, span, [-1.2 1.2]);
    set(ax, 'ytick', [-1 0 1], 'xticklabel', {});
    ylabel(ax, 'stimulus');
    title(ax, 'A   Stimulus: one value every 10 ms, upsampled to 10 kHz');
    % densify ramps to 0 past the first and the last value: the slopes at
    % 0 and 1000 ms are its edges, not the stimulus.
    labels(ax, span, [0.95 0.55 0.15 -0.55], ...
           {'upsampled,', 'ramping to 0', 'past both ends', 'given values'}, {blue, blue, blue, 'k'});

    % B: the two spike trains, one row each.
    ax = axes('position', [left 0.64 width 0.09]);
    ticks(ax, d.inE * d.ms, 2, blue);
    hold(ax, 'on');
    ticks(ax, d.inI * d.ms, 1, red);
    hold(ax, 'off');
    setAxes(ax, span, [0.4 2.6]);
    % No time ticks: they would run into the title of C below.
    set(ax, 'ytick', [1 2], 'yticklabel', {'inhibitory', 'excitatory'}, 'xtick', []);
    title(ax, sprintf('B   Spikes: %d excitatory, following the stimulus; %d inhibitory', ...
                      numel(d.inE), numel(d.inI)));

    % C: the currents, inward negative.
    ax = axes('position', [left 0.37 width 0.21]);
    plot(ax, span, [0 0], 'color', [0.8 0.8 0.8], 'linewidth', 1);
    hold(ax, 'on');
    plot(ax, time, d.currentE, 'color', lightBlue, 'linewidth', 4);
    plot(ax, time, d.currentI, 'color', lightRed, 'linewidth', 4);
    plot(ax, time, d.net, 'k', 'linewidth', 1.5);
    hold(ax, 'off');
    low = 50 * floor(min(d.net) / 50);
    high = 50 * ceil(max(d.currentI) / 50);
    setAxes(ax, span, [low high]);
    set(ax, 'xticklabel', {});
    ylabel(ax, 'current (pA)');
    title(ax, 'C   Post-synaptic currents; inward current is negative');
    labels(ax, span, high - [0.2 0.4 0.6] * (high - low), ...
           {'excitatory', 'inhibitory', 'net, as recorded'}, {lightBlue, lightRed, 'k'});

    % D: the rate, as drawn and as estimated from the spikes.
    ax = axes('position', [left 0.11 width 0.18]);
    plot(ax, time, d.rate, '--', 'color', grey, 'linewidth', 3);
    hold(ax, 'on');
    complete = 1:d.n - d.half;
    plot(ax, time(complete), d.estimate(complete), 'color', blue, 'linewidth', 3);
    short = d.n - d.half:d.n;
    plot(ax, time(short), d.estimate(short), ':', 'color', blue, 'linewidth', 3);
    hold(ax, 'off');
    top = 20 * ceil(max([d.rate; d.estimate]) / 20);
    setAxes(ax, span, [0 top]);
    xlabel(ax, 'time (ms)');
    ylabel(ax, 'rate (Hz)');
    title(ax, sprintf('D   Excitatory rate, estimated from the spikes (Gaussian, sd %d ms)', ...
                      round(d.sd * d.ms)));
    labels(ax, span, top * [0.95 0.8 0.65 0.4 0.25 0.1], ...
           {'rate that drew them', '(dashed; A''s ramps', 'at the ends)', 'estimate', ...
            '(dotted: kernel cut', 'short at the end)'}, {grey, grey, grey, blue, blue, blue});

    % The PDF is a page of 800 x 600 points (11.1 x 8.3 inches): gnuplot's
    % pdfcairo draws text and lines at half their size, so on half the
    % paper they stand as in the PNG.
    inches = {[1600 1200] / 72, [1600 1200] / 144, [1600 1200] / 72};
    if inOctave
        devices = {'-dpngcairo', '-dpdfcairo', '-dsvg'};
        options = {{}, {}, {}};
    else
        devices = {'-dpng', '-dpdf', '-dsvg'};
        options = {{'-r72'}, {'-painters'}, {'-painters'}};
    end
    for f = 1:numel(files)
        set(fig, 'paperposition', [0 0 inches{f}], 'papersize', inches{f});
        print(fig, devices{f}, options{f}{:}, files{f});
    end
    close(fig);
    fprintf('figure: %s\n', strjoin(files, ', '));
catch err
    fprintf('no figure: plotting is not available here (%s)\n', err.message);
end
warning(warnings);
end

function setAxes(ax, span, limits)
% The x axis ends where the data end; ticks outside the data, no box.
xlim(ax, span);
ylim(ax, limits);
set(ax, 'box', 'off', 'tickdir', 'out', 'xtick', 0:100:span(2));
end

function ticks(ax, times, row, colour)
% One vertical tick per spike, on the given row.
x = [times(:)'; times(:)'; nan(1, numel(times))];
y = [(row - 0.35) * ones(1, numel(times)); (row + 0.35) * ones(1, numel(times)); ...
     nan(1, numel(times))];
plot(ax, x(:), y(:), 'color', colour, 'linewidth', 2);
end

function labels(ax, span, heights, names, colours)
% Names of the lines, each in its line's colour, in the margin right of the
% data.
for i = 1:numel(names)
    text(ax, span(2) + 0.02 * diff(span), heights(i), names{i}, 'color', colours{i});
end
end

%!test
%! ## The demonstration's own checks agree, and its figure is written
%! ## wherever gnuplot is installed.
%! out = tempname ();
%! mkdir (out);
%! unwind_protect
%!   text = evalc ("spikefold_demo (fullfile (out, 'demo.png'))");
%!   assert (numel (strfind (text, "equal: 1")), 3);
%!   assert (isempty (strfind (text, "equal: 0")));
%!   if (any (strcmp (available_graphics_toolkits (), "gnuplot")))
%!     assert (exist (fullfile (out, "demo.svg"), "file"), 2);
%!   endif
%! unwind_protect_cleanup
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (out, "s");
%! end_unwind_protect
