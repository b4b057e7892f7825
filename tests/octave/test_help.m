## The help text of each module shows beside the binaries of the build.
function test_help ()
  for name = {"densify", "pulsesum", "slidedot"}
    check_help (name{1}, "build folder");
  endfor
  text = evalc ("lookfor interpolation");
  if (isempty (strfind (text, "densify")))
    error ("lookfor interpolation does not find densify:\n%s", text);
  endif
  printf ("help: shown for all three modules\n");
endfunction
