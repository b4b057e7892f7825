function y = block(x)
%BLOCK A help file for tests/check_help_headers.cmake: the lines that
%   the help text keeps, whatever they hold: a ; a "quote" a \ and
%   a bracket [ left open on this line
%
%   and closed ] on this one; 100% of %% stays.
%   A line with CR LF ends (the check makes that copy) loses only the CR.

% After the blank line: not help.
y = x;
end
%!assert (block (1), 1)
