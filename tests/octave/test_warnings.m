% The warnings of calls whose results are defined but rarely what the
% caller meant: each is shown, carries its identifier (and in Octave the
% module's name before its text, see host_prefix), leaves the result as
% defined, and is silenced by warning('off', ID); in Octave, turned into an
% error by warning('error', ID), it leaves the host working.
%
% Silencing is judged by what is shown, the one behaviour both hosts
% document: evalc captures what would be written to the Command Window
% (MATLAB's evalc page) or to the console, warnings included (Octave's),
% and a warning turned off is not displayed (both hosts' warning pages).
% lastwarn cannot judge it: MATLAB's returns the last warning "regardless
% of the display state of the warning" (its reference page), so it still
% holds one turned off, which Octave's does not record.
function test_warnings()
  % {call, identifier or '' for none, start of the text after the host's prefix, result}
  cases = {
    @() densify([1; 3], 2.5),           'densify:fractionalFactor', 'nbns = 2.5 is not a whole number: each sample gives fix(nbns) = 2 rows', [0.8; 1.6; 2.4000000000000004; 1.2000000000000002]
    @() densify([1; 3], 2),             '',  '', [1; 2; 3; 1.5]
    @() densify([1; 3], 0.5),           '',  '', zeros(0, 1)
    @() densify([1; 3], NaN),           '',  '', zeros(0, 1)
    @() densify([1 3 5], 2),            'densify:xRow', 'x is 1 by 3, a row: each of its 3 columns is a signal of one sample', [1 3 5; 0.5 1.5 2.5]
    @() densify(7, 2),                  '',  '', [7; 3.5]
    @() pulsesum([1; 2], [1 2 3], [0 3]), 'pulsesum:hCurrentsRow', 'h_currents is 1 by 3, a row: each of its 3 columns is a waveform of one sample', [0 0 0; 1 2 3; 1 2 3; 0 0 0]
    @() pulsesum([1; 2], 4, [0 3]),     '',  '', [0; 4; 4; 0]
    @() pulsesum([1; 2], [1; 2i], [0 3]), 'pulsesum:complexInput', 'h_currents is complex: only the real parts are read', [0; 1; 1; 0]
    @() pulsesum([1+1i; 2], [1; 2i], [0 3]), 'pulsesum:complexInput', 'spinds, h_currents are complex: only the real parts are read', [0; 1; 1; 0]
    @() slidedot((1:3)', [1 1]),        'slidedot:signalNotRow', 'signal is 3 by 1, not a row', [1; 0; 0]
    @() slidedot([1 2 3], [5; 6; 7]),   'slidedot:kernelNotRow', 'kernel is 3 by 1, not a row', [5 10 15]
    @() slidedot([1 2 3], [1 1]),       '',  '', [3 5 3]
    @() slidedot(zeros(4, 0), 1),       '',  '', zeros(4, 0)
    @() pulsesum([12; 9; 20; 11], [1; 2; 3; 4], [10 14]), 'pulsesum:stoppedEarly', 'processing stopped at spinds(3) = 20, which is not below the window''s last sample + 1 (15); 1 later spike', [2; 3; 5; 2; 3]
    @() pulsesum([11; NaN; 12; 13], [1; 2; 3; 4], [10 14]), 'pulsesum:stoppedEarly', 'processing stopped at spinds(2) = NaN', [0; 1; 2; 3; 4]
    @() pulsesum([realmax; 11], [1; 2; 3; 4], [10 14]), 'pulsesum:stoppedEarly', 'processing stopped at spinds(1) = 1.7976931348623157e+308, which is not below the window''s last sample + 1 (15); 1 later spike', [0; 0; 0; 0; 0]
    @() pulsesum([12; 9; 20; 11], [1; 2; 3; 4], [10 14], [1; 2; 3; 4]), 'pulsesum:stoppedEarly', 'processing stopped at spinds(3) = 20, which is not below the window''s last sample + 1 (15); 1 later spike', [4; 6; 9; 2; 3]
    @() pulsesum([12; 9; 20; 11], [1; 2; 3; 4], [10 14], zeros(4, 1)), 'pulsesum:stoppedEarly', 'processing stopped at spinds(3) = 20, which is not below the window''s last sample + 1 (15); 1 later spike', zeros(5, 1)
    @() pulsesum([2147483648.5; 2147483647], [1; 2; 3; 4], [2147483647 2147483647]), 'pulsesum:stoppedEarly', 'processing stopped at spinds(1) = 2147483648.5, which is not below the window''s last sample + 1 (2147483648); 1 later spike', 0
    @() pulsesum([11; 20; 30], [1; 2; 3; 4], [10 14]), '', '', [0; 1; 2; 3; 4]
    @() pulsesum(sort([12; 9; 20; 11]), [1; 2; 3; 4], [10 14]), '', '', [2; 4; 7; 5; 7]
  };
  for i = 1:size(cases, 1)
    [f, id, text, want] = cases{i, :};
    what = sprintf('case %d (%s)', i, func2str(f));
    lastwarn('', '');
    [got, shown] = shown_by(f);
    [msg, msgid] = lastwarn();
    check_bits(got, want, what);
    if (~strcmp(msgid, id))
      error('%s: warning identifier "%s", want "%s" (%s)', what, msgid, id, msg);
    end
    if (isempty(id))
      if (~isempty(shown))
        error('%s: no warning wanted, but this was shown:\n%s', what, shown);
      end
      continue;
    end
    module = strtok(id, ':');
    prefix = [host_prefix(module) text];
    if (~strncmp(msg, prefix, numel(prefix)))
      error('%s: warning "%s", want it to start "%s"', what, msg, prefix);
    end
    if (isempty(strfind(shown, text)))
      error('%s: the warning was not shown; shown:\n%s', what, shown);
    end
    % Silenced by its identifier: nothing is shown, the result unchanged.
    state = warning('off', id);
    [got, shown] = shown_by(f);
    warning(state);
    check_bits(got, want, [what ', silenced']);
    if (~isempty(shown))
      error('%s: warning(''off'', ''%s'') did not silence it; shown:\n%s', what, id, shown);
    end
    % Made an error: the call ends with it, and the next call works.
    % Octave documents warning('error', ID); MATLAB's warning page knows
    % the states 'on', 'off' and 'query' only, so MATLAB leaves this out.
    if exist('OCTAVE_VERSION', 'builtin')
      state = warning('error', id);
      try
        f();
        error('%s: warning ("error", "%s") raised nothing', what, id);
      catch err
        if (~strcmp(err.identifier, id))
          warning(state);
          error('%s: as an error, identifier "%s" (%s)', what, err.identifier, err.message);
        end
      end
      warning(state);
      check_bits(shown_by(f), want, [what ', after the error']);
    end
  end
  advice_works_as_written();
  fprintf('warnings: %d calls checked\n', size(cases, 1));
end

% The stopped-early warning's advice, evaluated as written on the caller's
% variables, gives the call on the times sorted with their weights: spikes
% of equal times keep their order (sort is stable), so do their terms.
function advice_works_as_written()
  h = [1; 2; 3; 4];
  cases = {
    'unweighted',      [12; 9; NaN; 20; 11; 9], [],                                  [4; 7; 11; 5; 7]
    'one weight each', [12; 9; NaN; 20; 11; 9], [1; 2; 5; 3; 4; 10],                  [24; 40; 57; 14; 19]
    'K columns',       [12; 9; NaN; 20; 11; 9], [1 0.5; 2 -1; 5 5; 3 2; 4 1; 10 3], [24 4; 40 7; 57 10.5; 14 4; 19 5.5]
  };
  for i = 1:size(cases, 1)
    [what, spinds, weights, want] = cases{i, :};
    lastwarn('', '');
    if (isempty(weights))
      evalc('pulsesum(spinds, h, [10 14]);');
    else
      evalc('pulsesum(spinds, h, [10 14], weights);');
    end
    msg = lastwarn();
    advice = regexp(msg, 'Spike times must ascend: pass (?:them sorted and the weights in their order, )?(.*)$', 'tokens', 'once');
    if (isempty(advice))
      error('advice, %s: no advice in "%s"', what, msg);
    end
    code = advice{1};
    if (isempty(weights))
      code = ['spinds = ' code ';'];
    end
    eval(code);
    lastwarn('', '');
    if (isempty(weights))
      got = pulsesum(spinds, h, [10 14]);
    else
      got = pulsesum(spinds, h, [10 14], weights);
    end
    check_bits(got, want, ['advice, ' what]);
    if (~isempty(lastwarn()))
      error('advice, %s: the call after the advice warned "%s"', what, lastwarn());
    end
  end
end

% Calls f; SHOWN is what the call displayed (its warnings), captured
% instead of shown.
function [y, shown] = shown_by(f)
  shown = evalc('y = f();');
end
