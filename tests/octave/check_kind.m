## check_kind (KIND): fail unless densify, pulsesum and slidedot resolve to
## modules of KIND ("mex" or "oct"), so that a test knows what it runs.
function check_kind (kind)
  for name = {"densify", "pulsesum", "slidedot"}
    where = which (name{1});
    [~, ~, ext] = fileparts (where);
    if (! strcmp (ext, ["." kind]))
      error ("%s resolves to %s, not to a .%s module", name{1}, where, kind);
    endif
  endfor
  printf ("running the .%s modules\n", kind);
endfunction
