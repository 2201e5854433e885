' expect: line 3: InvalidParameterError: A parameter R, I or J is required
' options: ignoreUnknownGCode
G99 G2 X10 Y0 R5 F100
