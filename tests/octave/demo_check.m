## demo_check (): runs the demonstration in a temporary folder; it must
## print its checks as equal, and write its figure where plotting works.
function demo_check ()
  out = tempname ();
  mkdir (out);
  png = fullfile (out, "demo.png");
  unwind_protect
    text = evalc ("spikefold_demo (png)");
    printf ("%s", text);
    if (numel (strfind (text, "equal: 1")) != 2 || ! isempty (strfind (text, "equal: 0")))
      error ("the demonstration's checks did not agree");
    endif
    plotting = ! isempty (available_graphics_toolkits ());
    if (plotting && ! isempty (strfind (text, "figure:")) && ! exist (png, "file"))
      error ("the demonstration says it wrote %s, but it is not there", png);
    endif
    if (any (strcmp (available_graphics_toolkits (), "gnuplot")) && ! exist (png, "file"))
      error ("gnuplot is here, yet the demonstration wrote no figure");
    endif
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, "local");
    rmdir (out, "s");
  end_unwind_protect
endfunction
