## post_install (DESC): puts the help files of the compiled functions beside
## the binaries, where help looks for them; runs once when pkg installs.
function post_install (desc)
  arch = [__octave_config_info__("canonical_host_type"), "-", ...
          __octave_config_info__("api_version")];
  archdir = fullfile (desc.archprefix, arch);
  for name = {"densify", "pulsesum", "slidedot"}
    [ok, msg] = copyfile (fullfile ("src", [name{1} ".m"]), archdir);
    if (! ok)
      error ("spikefold: cannot put the help of %s beside its binary: %s", name{1}, msg);
    endif
  endfor
endfunction
