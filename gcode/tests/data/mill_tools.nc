(tools and cutter compensation)
' tool: T1 10
' tool: T2 6
T1 M6
G0 X-10 Y-10
G41 G1 X0 Y0 F500
G1 X10 Y0
G1 X10 Y10
G1 X0 Y10
G40 G1 X-10 Y-10
T2
G42 G1 X0 Y0
G2 X10 Y0 R20
G3 X20 Y0 R20
G40 G0 X0 Y0
T5 (no such tool: the tool becomes none)
G0 X1
