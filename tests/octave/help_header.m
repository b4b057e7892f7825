% help_header(BUILD_SCRIPT, HELP, OUT): writes the help header of the help
% file HELP to OUT as the in-host build script BUILD_SCRIPT makes it for a
% native module.
function help_header(build_script, help, out)
  dir = tempname();
  mkdir(dir);
  cleanup = onCleanup(@() remove_folder(dir));
  write = local_function(build_script, 'writeHelpHeader', dir);
  write(help, out);
end
