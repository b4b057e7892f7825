% spikefold: fast, exact spike-train and signal modules
% Version 0.1.0
%
% Functions
%   densify        - Upsample every column by linear interpolation, ramping to zero at the ends.
%   pulsesum       - Sum current waveforms laid at spike times over a window of samples.
%   slidedot       - Forward sliding dot product, the kernel cut short at the signal's end.
%
% Building and trying
%   spikefold_build - Compile the modules with this host's mex command (source tree).
%   spikefold_demo  - Spike currents, an upsampled stimulus and a filter, with a figure.
