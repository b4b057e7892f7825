## check_error (F, MODULE, ID, MESSAGE, WHAT): fail unless calling F raises the
## error MESSAGE (as the host reports it, prefixed with "MODULE: ") with the
## identifier ID ("" for none).
function check_error (f, module, id, message, what)
  try
    f ();
  catch err
    want = [module ": " message];
    if (! strcmp (err.message, want))
      error ("%s: message \"%s\", want \"%s\"", what, err.message, want);
    endif
    if (! strcmp (err.identifier, id))
      error ("%s: identifier \"%s\", want \"%s\"", what, err.identifier, id);
    endif
    return;
  end_try_catch
  error ("%s: no error raised", what);
endfunction
