## GUARD = both_kinds (BUILD): makes both kinds of module of the build folder
## BUILD callable side by side: the native ones (BUILD/oct) under their own
## names, the MEX ones (BUILD/mex) as NAME_mex from a temporary folder. When
## GUARD is cleared, both leave the path and the folder is removed.
function guard = both_kinds (build)
  mexdir = tempname ();
  mkdir (mexdir);
  for name = {"densify", "pulsesum", "slidedot"}
    copyfile (fullfile (build, "mex", [name{1} ".mex"]), fullfile (mexdir, [name{1} "_mex.mex"]));
  endfor
  addpath (fullfile (build, "oct"), mexdir);
  guard = onCleanup (@() forget (fullfile (build, "oct"), mexdir));
endfunction

function forget (octdir, mexdir)
  rmpath (octdir, mexdir);
  confirm_recursive_rmdir (false, "local");
  rmdir (mexdir, "s");
endfunction
