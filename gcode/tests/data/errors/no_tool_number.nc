' expect: line 2: InvalidParameterError: no T parameter found
M6
