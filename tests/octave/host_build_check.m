## host_build_check (TOOLBOX): builds the modules with the in-host build
## script into a temporary folder, then calls them and reads their help there.
function host_build_check (toolbox)
  out = tempname ();
  unwind_protect
    addpath (toolbox);
    spikefold_build (out);
    addpath (out);
    check_bits (densify ([4; 8], 4), [3; 4; 5; 6; 7; 8; 6; 4], "densify built in the host");
    check_bits (pulsesum ([2; 7.9; 8; 12.5; 14; 15], [1; 2; 3; 4], [10 14]), [7; 4; 1; 2; 4], ...
                "pulsesum built in the host");
    check_bits (slidedot ([1 1+2^-30], [-1 1+2^-30]), [2^-29 -(1+2^-30)], ...
                "slidedot built in the host, no fused multiply-add");
    for name = {"densify", "pulsesum", "slidedot"}
      where = which (name{1});
      if (isempty (strfind (where, out)))
        error ("%s resolves to %s, not to the freshly built module", name{1}, where);
      endif
      check_help (name{1}, "in-host build");
    endfor
    rmpath (out);
    ## Without a compiler the script says so plainly.
    old_cxx = getenv ("CXX");
    setenv ("CXX", "no-such-compiler-here");
    try
      spikefold_build (tempname ());
      error ("spikefold_build went on without a compiler");
    catch err
      setenv ("CXX", old_cxx);
      if (! strcmp (err.identifier, "spikefold:noCompiler"))
        rethrow (err);
      endif
      printf ("without a compiler: %s\n", err.message);
    end_try_catch
  unwind_protect_cleanup
    confirm_recursive_rmdir (false, "local");
    if (isfolder (out))
      rmdir (out, "s");
    endif
  end_unwind_protect
  printf ("in-host build: three modules built, called and documented\n");
endfunction
