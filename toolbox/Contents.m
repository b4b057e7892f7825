% spikefold: fast, exact spike-train and signal modules
% Version 0.3.0 18-Dec-2026
%
% Functions
%   densify            - Upsample every column by linear interpolation, ramping to zero at the ends.
%   pulsesum           - Sum current waveforms laid at spike times over a window of samples.
%   slidedot           - Sliding dot product of a kernel over a signal, at the lags a shape names.
%
% Threads
%   spikefold_threads  - Read or set the threads a large call shares its work among.
%
% Self-test
%   spikefold_selftest - Check that the modules give the bits every release keeps.
%
% Examples and demonstration
%   spikefold_examples - The three functions at work, in a script MATLAB runs too.
%   spikefold_demo     - One second of a voltage-clamp experiment, with a figure.
%   demo NAME          - A small figure for each of the Functions (demo densify).
%
% Version, citation and this list
%   spikefold          - This list; V = spikefold() gives the version,
%                        spikefold('citation') how to cite it (from any install).
%
% Building from the source tree (not in the Octave package)
%   spikefold_build    - Compile the modules with this host's compiler (only what changed).
%   spikefold_package  - Pack prebuilt MEX modules into a MATLAB toolbox file (.mltbx).
%
% What each route installs
%   Octave package (pkg install):  each of the Functions (.oct), spikefold,
%                                  spikefold_threads, spikefold_selftest with its
%                                  spikefold_cases.txt, spikefold_examples,
%                                  spikefold_demo, this list.
%   Source tree (spikefold_build): all of the above in toolbox/, with
%                                  spikefold_build; MEX modules in MATLAB.
%   cmake --install:               .oct and .mex modules with all the files above
%                                  in lib/spikefold/octave/{oct,mex}.

%!test
%! ## The version this list states is the toolbox's.
%! text = fileread (fullfile (fileparts (which ("spikefold")), "Contents.m"));
%! assert (! isempty (strfind (text, ["% Version " spikefold() " "])));
