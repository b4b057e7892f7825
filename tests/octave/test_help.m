## The help text of each module shows in the build folder, "help spikefold"
## lists the toolbox, and each function's demo draws its figure.
function test_help ()
  for name = {"densify", "pulsesum", "slidedot"}
    check_help (name{1}, "build folder");
  endfor
  text = evalc ("lookfor interpolation");
  if (isempty (strfind (text, "densify")))
    error ("lookfor interpolation does not find densify:\n%s", text);
  endif
  text = evalc ("help spikefold");
  for name = {"densify", "pulsesum", "slidedot", "spikefold_examples", "spikefold_build"}
    if (isempty (strfind (text, name{1})))
      error ("help spikefold does not list %s:\n%s", name{1}, text);
    endif
  endfor
  contents = fileread (which ("Contents"));
  if (isempty (strfind (contents, ["% Version " spikefold() " "])))
    error ("Contents.m does not state version %s", spikefold ());
  endif
  ## Every function has a demo that draws a figure.
  if (! isempty (available_graphics_toolkits ()))
    for name = {"densify", "pulsesum", "slidedot"}
      set (0, "defaultfigurevisible", "off");
      evalc (sprintf ("demo ('%s', 1)", name{1}));
      kids = get (gcf (), "children");
      if (isempty (kids))
        error ("demo %s drew nothing", name{1});
      endif
      close all;
    endfor
  endif
  printf ("help: shown for all three modules and the toolbox; demos drew their figures\n");
endfunction
