% check_error(F, MODULE, ID, MESSAGE, WHAT): fail unless calling F raises the
% error MESSAGE (as the host reports it: in Octave prefixed with 'MODULE: ',
% see host_prefix, once: a MESSAGE that starts with 'MODULE: ' or 'MODULE '
% shows without it after the prefix) with the identifier ID ('' for none).
function check_error(f, module, id, message, what)
  try
    f();
  catch err
    want = message;
    prefix = host_prefix(module);
    if (~isempty(prefix))
      for lead = {[module ': '], [module ' ']}
        if (strncmp(want, lead{1}, numel(lead{1})))
          want = want(numel(lead{1}) + 1:end);
          break;
        end
      end
    end
    want = [prefix want];
    if ~strcmp(err.message, want)
      error('%s: message "%s", want "%s"', what, err.message, want);
    end
    if ~strcmp(err.identifier, id)
      error('%s: identifier "%s", want "%s"', what, err.identifier, id);
    end
    return;
  end
  error('%s: no error raised', what);
end
