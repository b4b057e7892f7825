% mexext: a stand-in of MATLAB's mexext for matlab_mex_arguments, the
% extension in the global spikefold_mex_standin.extension.
function extension = mexext()
  global spikefold_mex_standin
  extension = spikefold_mex_standin.extension;
end
