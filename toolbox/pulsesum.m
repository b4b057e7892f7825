%PULSESUM Sum current waveforms laid at spike times over a window of samples.
%   Y = PULSESUM(SPINDS, H_CURRENTS, TWIN) lays one copy of every column of
%   H_CURRENTS at each spike time in SPINDS, the copy starting on the
%   spike's own sample, and returns the sum of all copies over the samples
%   of the window TWIN, one column per waveform. Each column of Y is the
%   spike train convolved with one waveform, read over the window.
%
%   Y = PULSESUM(SPINDS, H_CURRENTS, TWIN, WEIGHTS) scales each spike's
%   copies by its weight (a synapse's weight, a unit's amplitude): one call
%   for spikes of many weights.
%
%   Y = PULSESUM(SPINDS, H, TWIN, W) with a single waveform H (L by 1) and
%   weights W of numel(SPINDS) by K gives K columns, column n the spikes
%   weighted by W(:,n): the bits of PULSESUM(SPINDS, repmat(H, 1, K), TWIN,
%   W), without the repeated waveform (see One waveform, many targets).
%
%   Arguments
%     SPINDS      column of spike times in samples, ascending; a time s is
%                 placed on sample fix(s). A time may be non-whole,
%                 negative, NaN or infinite (see below). Empty: no spikes.
%                 Double, single or integer (read as its double(), so
%                 int32, uint32, int64 and uint64 times from acquisition
%                 and sorting software pass as they come).
%     H_CURRENTS  L by K matrix (double, single or integer): K waveforms of
%                 L samples; row q (from 1) is the value q-1 samples after
%                 the spike.
%     TWIN        the window [t0 t1] in sample numbers, counted the same
%                 way as the spike times: the window runs from sample
%                 t0 = fix(TWIN(1)) to sample t1 = fix(TWIN(2)), both ends
%                 included, so Y has t1 - t0 + 1 rows. At least two
%                 elements; later ones are ignored. A window in seconds is
%                 a mistake: with a sampling rate fs in Hz, pass
%                 round([start stop] * fs), and spike times round(ts * fs).
%     WEIGHTS     optional: numel(SPINDS) by 1, one weight per spike for
%                 every waveform, or numel(SPINDS) by K, one per spike and
%                 waveform; with a single waveform (H_CURRENTS of one
%                 column), numel(SPINDS) by any K, one output column per
%                 weight column, each with that one waveform; real double,
%                 single or integer (complex weights are refused). Spike i adds WEIGHTS(i,:) times its
%                 waveforms, each product rounded on its own (see Formula),
%                 in the order of the call without weights; weights of ones
%                 give that call's bits. The weights of spikes that add
%                 nothing (skipped, lost after a stop, -Inf) are not read.
%
%   Result
%     Y  (t1 - t0 + 1) by K (the columns of H_CURRENTS, or of WEIGHTS with a
%        single waveform); row r (from 1) is sample t0 + r - 1. Parts of a
%        waveform outside the window are clipped. Every element is the sum of
%        its terms in spike order, starting from +0. A window with t1 < t0
%        gives an empty 0 by K result.
%     Spikes are read in order: leading times below t0 - L + 1 are skipped,
%     and processing stops at the first time that is not below t1 + 1
%     (NaN and +Inf included), so with unsorted times every spike after
%     the first late one is lost, even one inside the window. A time of
%     -Inf (or at or below -2^31) adds nothing. Complex inputs are read by
%     their real parts.
%
%   Formula
%     Y starts at +0. For each spike time s = SPINDS(i) that is taken, in
%     list order (see above), with p = fix(s) and for each sample t from
%     max(p, t0) to min(p + L - 1, t1):
%       Y(t-t0+1,:) = Y(t-t0+1,:) + H_CURRENTS(t-p+1,:)
%     or, with WEIGHTS (N by 1 or N by K):
%       Y(t-t0+1,:) = Y(t-t0+1,:) + WEIGHTS(i,:).*H_CURRENTS(t-p+1,:)
%     each product and each sum rounded on its own; evaluated as written in
%     Octave, these lines give the module's bits.
%
%   Many trains in one call
%     Trains s1 and s2 (columns) with weights w1 and w2 (one per spike) go
%     in one call once their times are merged in order, each weight
%     following its spike (sort puts NaN times last, where processing
%     stops):
%       [s, i] = sort([s1; s2]); w = [w1; w2]; w = w(i);
%       y = pulsesum(s, h, twin, w);
%     A train of one weight w1 takes w1 * ones(numel(s1), 1).
%
%   Long recordings in chunks
%     A long window [T0 T1] goes in consecutive windows [t0 t1] that tile
%     it, c samples each, every call given the spikes that can reach its
%     rows (times from t0 - L + 1 to below t1 + 1) with their weights. For
%     ascending times the rows are the one call's, bit for bit:
%       L = size(h, 1); y = zeros(T1 - T0 + 1, max(size(h, 2), size(w, 2)));
%       for t0 = T0:c:T1
%         t1 = min(t0 + c - 1, T1);
%         k = s >= t0 - L + 1 & s < t1 + 1;
%         y(t0-T0+1:t1-T0+1, :) = pulsesum(s(k), h, [t0 t1], w(k, :));
%       end
%     Each element is the sum of the same terms in the same order from +0:
%     a chunk's call takes, in list order, every spike that reaches its
%     rows. Given all spikes, pulsesum(s, h, [t0 t1], w), a chunk gives the
%     same bits: it skips the leading times below t0 - L + 1 and stops at
%     the first time not below t1 + 1, which with ascending times leaves
%     out only spikes that do not reach it (and says nothing). Without
%     weights, leave out w and w(k, :). Times out of order lose spikes at
%     each chunk's own stop, so sort them first; and a non-whole negative
%     time just below a chunk's t0 - L + 1 is skipped there although fix
%     places it within reach (the skip compares the time itself): pass
%     whole times, round(s).
%
%   One waveform, many targets
%     A simulator's synapses often share one kernel: h, a column, the
%     current of one synaptic event of weight 1, and W(i,j) the weight of
%     spike i's synapse onto target neuron j (0 where there is none). Over
%     n recorded samples one call gives every target's current, column j
%     for neuron j:
%       y = pulsesum(s, h, [0 n-1], W);
%     Each column has the bits of the call with h repeated,
%     pulsesum(s, repmat(h, 1, size(W, 2)), [0 n-1], W), and of the call
%     for that target alone, pulsesum(s, h, [0 n-1], W(:,j)): terms
%     W(i,j)*h(q), each rounded, summed in spike order from +0.
%
%   From a simulator
%     Count samples as the simulator records them: sample k (from 0) is the
%     one taken at time k*dt, so twin = [0 n-1] for n recorded samples and
%     y(r,:) is the recording's r-th sample. A spike's index is the first
%     sample that shows it; row q of the waveform is what a spike of weight
%     1 adds q-1 samples later. An exponential of time constant tau sampled
%     at dt, long enough (L >= 40*tau/dt) that what is cut off (exp(-40),
%     4e-18 of the peak) is below the precision:
%       L = ceil(40 * tau / dt); h = exp(-(0:L-1)' * dt / tau);
%     Brian 2, fixed dt: t the spike times of a SpikeMonitor of the sources
%     (its t_, in seconds, and dt in seconds too), src their sources (its
%     i, plus 1), S the Synapses onto the target group (on_pre='I_post +=
%     w', dI/dt = -I/tau), n the samples of a StateMonitor of I on the
%     clock. W(i,j) is the weight of source i onto target neuron j, the
%     weights of repeated pairs added (Si, Sj, Sw: S.i + 1, S.j + 1, S.w),
%     and column j of y neuron j's current:
%       W = accumarray([Si Sj], Sw, [nsources ntargets]);
%       s = round(t / dt) + 1;  % StateMonitor when='start' (the default)
%       y = pulsesum(s, h, [0 n-1], W(src, :));
%     The sample that first shows a spike depends on the monitor's when:
%     before the group's update (groups), between it and the synapses'
%     (synapses), or after both. For I, and for an alpha synapse's g
%     (dg/dt = (x - g)/tau, dx/dt = -x/tau, on_pre='x_post += w'), whose
%     waveform ha = (q*dt/tau) .* exp(-q*dt/tau), q = (0:L-1)', starts at 0:
%       when                                  s (I), h                  s (g)
%       before_start, start, after_start,     round(t/dt) + 1, h        round(t/dt) + 1
%         before_groups
%       groups, after_groups, before_/after_  round(t/dt) + 1,          round(t/dt)
%         thresholds, thresholds,             h = exp(-(1:L)'*dt/tau)
%         before_synapses
%       synapses, after_synapses, the resets  round(t/dt), h            round(t/dt)
%         slots, before_end, end, after_end
%     Within a slot Brian runs its objects by order, then by name: the
%     synapses' pathway (order -1) before a monitor (0); in groups Brian's
%     own names put the group's update first; give the monitor order=1 to
%     be sure. Another row's rule misses every spike (2e-2 to 0.3 of the
%     peak), fix(t / dt) a step for the times that fall just below theirs
%     (about 6% of spikes). A StateMonitor with a dt m times the clock's
%     records every m-th step from 0: rebuild on the clock and keep every
%     m-th sample, y = pulsesum(s, h, [0 m*(n-1)], W(src, :)); y = y(1:m:end, :).
%     With synaptic delays (S.delay, one per synapse), one event per spike
%     and synapse at round((t + delay)/dt) + 1 (when='start'), sorted with
%     its weight (in column j of the synapse's target).
%     NEURON, fixed step (cvode off): te the times of the events onto a
%     synapse (NetCon.record), d and w the delay and weight of each one's
%     NetCon (columns, one per event), trec the recorded h.t. An event is
%     delivered at the start of the step from the first sample k with
%     trec(k+1) + dt/2 >= te + d, and shows from sample k + 1:
%       [x, i] = sort(te + d); w = w(i);
%       [~, o] = sort([x; trec(:) + dt/2]);
%       s = find(o <= numel(x)) - (1:numel(x))' + 1;
%       y = pulsesum(s, h, [0 n-1], w);
%     floor((te + d)/dt + 0.5) + 1 misses events on exact half steps,
%     where the accumulated time decides. NEURON keeps one record vector
%     per source, the last record call winning: with a record of each
%     NetCon, all but the last of a source's NetCons (fan-out) record
%     nothing. Record once per source, h.NetCon(source, None).record(times)
%     (keep that NetCon), and give the times to each of its NetCons with
%     that NetCon's delay and weight. ExpSyn's current i and Exp2Syn's
%     g and i are set before the step's update: h as above (times v - e
%     for i), for Exp2Syn with L from tau2 (its h(1) is 0):
%       q = (0:L-1)'; tp = tau1*tau2/(tau2 - tau1) * log(tau2/tau1);
%       h = (exp(-q*dt/tau2) - exp(-q*dt/tau1)) / (exp(-tp/tau2) - exp(-tp/tau1));
%     ExpSyn's g is its state, a step further: h = exp(-(1:L)' * dt / tau).
%     The current i = g*(v - e) takes the v of the step's start, the sample
%     before (also with secondorder = 2); with y the g set before the update
%     (ExpSyn's with h = exp(-(0:L-1)' * dt / tau), not its state's) and v
%     the recorded v of the synapse's segment (the same sample's v is off by
%     up to a few percent of the peak):
%       i = y .* ([v(1); v(1:end-1)] - e);
%     A current recorded under a voltage clamp with series resistance (an
%     SEClamp's rs) is not exactly linear in the weights, as the clamped
%     voltage moves with it (in a small test cell, 3e-4 of the peak at
%     rs = 0.01 MOhm, 3e-2 at 1 MOhm): rebuild the conductance, which is.
%
%   Errors
%     pulsesum:nargin             fewer than three inputs or more than four:
%                                 "needs 3 input args:  pulsesum(spinds, h_currents, twin), or 4:  pulsesum(spinds, h_currents, twin, weights)"
%     pulsesum:spindsNotColumn    SPINDS with two or more columns:
%                                 "pulsesum: Spike Times Must Be Passed in As a COLUMN Vector!!"
%     pulsesum:spindsNotDouble, pulsesum:hCurrentsNotDouble,
%     pulsesum:twinNotDouble      an argument is not a full double, single
%                                 or integer array (logical, char, sparse,
%                                 cell, ...)
%     pulsesum:twinTooShort       TWIN has fewer than two elements
%     pulsesum:twinOutOfRange     a bound is NaN, infinite or outside the
%                                 32-bit range after truncation
%     pulsesum:inputTooLarge      SPINDS or H_CURRENTS has 2^31 or more
%                                 rows, columns or elements
%     pulsesum:outputTooLarge     the window times K passes 2^31 - 1
%                                 elements
%     pulsesum:nargout            more than one output asked for
%     pulsesum:weightsNotRealDouble  WEIGHTS is not a real, full double,
%                                 single or integer array (complex,
%                                 logical, char, sparse, cell, ...)
%     pulsesum:weightsSize        WEIGHTS is not numel(SPINDS) by 1 or
%                                 numel(SPINDS) by K (with a single
%                                 waveform: not numel(SPINDS) rows); the
%                                 message gives both sizes
%     pulsesum:weightsTooLarge    WEIGHTS has 2^31 or more elements
%     pulsesum:spindsHasUnits, pulsesum:twinHasUnits
%                                 Python only: SPINDS or TWIN carries units
%                                 (a neo.SpikeTrain, a quantities array, a
%                                 Brian quantity), which NumPy would drop;
%                                 the message says how to get sample numbers
%
%   Warnings
%     pulsesum:stoppedEarly       processing stopped at a time not below
%                                 t1 + 1 (or NaN) while a later spike would
%                                 still have added to the window; it says
%                                 where and how many were left out. The
%                                 result is the same; warning('off',
%                                 'pulsesum:stoppedEarly') silences it.
%     pulsesum:hCurrentsRow       H_CURRENTS is one row of more than one
%                                 column: that many waveforms of one sample,
%                                 each with a result column; pass
%                                 h_currents(:) for one waveform. The result
%                                 is as defined.
%     pulsesum:complexInput       SPINDS, H_CURRENTS or TWIN is complex: only
%                                 the real parts are read (WEIGHTS must be
%                                 real, and densify and slidedot refuse
%                                 complex input); pass real(...) to say so.
%
%   Mistakes to avoid
%     A spike is placed on fix(s). Times converted from seconds can fall
%       just below a whole number and land one sample early: 1.2106 * 1e4
%       is 12105.999999999998, placed on sample 12105. Round first:
%       pulsesum(round(ts * fs), h, twin).
%     Processing stops at the first time that is not before the window's
%       end (t1 + 1), NaN included: every later spike is lost, even one
%       inside the window. Concatenated or unsorted trains lose spikes;
%       pass s = sort(s(~isnan(s))).
%     Waveforms are the columns of H_CURRENTS. A row waveform of L samples
%       is read as L waveforms of one sample, giving L output columns:
%       pass it as a column, h(:). SPINDS must be a column too, s(:).
%
%   Speed
%     About 20 times accumarray of the same sums (1e5 sorted spikes over a
%     4e6-sample window, L = 100), in about half the time of zeros of the
%     output in the native module. With weights about the same time: 0.8 to
%     1.1 times the call without them in the kernel benchmark (1e5 spikes,
%     L = 100 or 2000, K = 1 or 10).
%
%   Example
%     pulsesum([2; 7.9; 8; 12.5; 14; 15], [1; 2; 3; 4], [10 14])'
%     % ans = 7  4  1  2  4
%     pulsesum([11; 12], [1; 2], [10 13], [2; -1])'
%     % ans = 0  2  3  -2
%     pulsesum([11; 12], [1; 2], [10 13], [2 1; -1 3])
%     % ans = [0 0; 2 1; 3 5; -2 6]
%
%   Exactness
%     Every element that is not NaN is the same, bit for bit, on every
%     machine, compiler and vector unit; a NaN result is NaN, but its sign
%     and payload may differ, as IEEE 754 leaves them open.
%
%   See also DENSIFY, SLIDEDOT, FILTER, ACCUMARRAY, CONV.

%!assert (pulsesum ([2; 7.9; 8; 12.5; 14; 15], [1; 2; 3; 4], [10 14]), [7; 4; 1; 2; 4])
%!test
%! ## Processing stops at 9: the spike at 2 after it is left out, and said.
%! warning ("off", "pulsesum:stoppedEarly", "local");
%! assert (pulsesum ([1; 4; 6; 9; 2], [1 10; 2 20; 3 30], [3 8]), ...
%!         [3 30; 1 10; 2 20; 4 40; 2 20; 3 30])
%!assert (size (pulsesum (5, [1 2 3], [5 1])), [0 3])
%!assert (pulsesum ([11; 12], [1; 2], [10 13], [2; -1]), [0; 2; 3; -2])
%!assert (pulsesum ([11; 12], [1 10; 2 20], [10 13], [2 1; -1 0]), [0 0; 2 10; 3 20; -2 0])
%!assert (pulsesum ([11; 12], [1; 2], [10 13], [2 1; -1 3]), [0 0; 2 1; 3 5; -2 6])
%!error <needs 3 input args:  pulsesum\(spinds, h_currents, twin\)> pulsesum (1, 2)
%!error <Spike Times Must Be Passed in As a COLUMN Vector!!> pulsesum ([1 2], 1, [0 1])
%!error <twin must hold at least two elements> pulsesum (1, 1, 3)
%!error id=pulsesum:nargin pulsesum (1, 2)
%!error id=pulsesum:spindsNotColumn pulsesum ([1 2], 1, [0 1])
%!error id=pulsesum:weightsSize pulsesum ([1; 2], 1, [0 1], 1)
%!error id=pulsesum:weightsNotRealDouble pulsesum (1, 1, [0 1], true)
%!warning id=pulsesum:stoppedEarly pulsesum ([12; 9; 20; 11], [1; 2; 3; 4], [10 14]);
%!warning id=pulsesum:hCurrentsRow pulsesum ([1; 2], [1 2 3], [0 3]);
%!warning id=pulsesum:complexInput pulsesum ([1; 2], [1; 2i], [0 3]);
%!demo
%! ## Exponential currents of 30 samples at five spikes, read over the
%! ## window 10 .. 60 (dashed): the current of the spike at 5 is clipped at
%! ## 10, and the spike at 70 lies past the window.
%! spikes = [5; 18; 22; 40; 70];
%! h = exp (-(0:29)' / 6);
%! twin = [10 60];
%! y = pulsesum (spikes, h, twin);
%! subplot (4, 1, 1);
%! plot ([spikes'; spikes'], [0; 1], "r", "linewidth", 2);
%! xlim ([0 75]); ylim ([0 1]);
%! set (gca, "ytick", [], "xticklabel", {});
%! title ("spikes at 5, 18, 22, 40 and 70");
%! subplot (4, 1, 2:4);
%! plot (twin(1):twin(2), y, ".-", [twin; twin], [0 0; 2 2], "k--");
%! xlim ([0 75]); ylim ([0 2]);
%! xlabel ("time (samples)"); ylabel ("summed current");
%! title ("pulsesum over the window 10 .. 60 (dashed)");
