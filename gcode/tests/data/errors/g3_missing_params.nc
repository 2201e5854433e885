' expect: line 2: InvalidParameterError: line 2: G3 X5 Y5
G3 X5 Y5
