' expect: line 3: InvalidParameterError: A parameter R, I or J is required
G2 X10 Y0 R5 F1
X20
