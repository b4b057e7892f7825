%SPIKEFOLD_DEMO Short demonstration of the spikefold modules.
%   SPIKEFOLD_DEMO runs each module on a small input and prints the result.
disp('densify([4; 8], 4)''');
disp(densify([4; 8], 4)');
disp('densify([1 10; 3 30], 2)');
disp(densify([1 10; 3 30], 2));
