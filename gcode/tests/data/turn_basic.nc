(lathe program: X is a diameter)
' machine: turning
' options: ignoreUnknownMCode ignoreUnknownGCode
G0 X40 Z2
M3 S800
G1 X20 Z-10 F0.2
X30
G2 X20 Y0 R5 F100
G3 X40 Y0 R5
G2 X20 Y0 I-5 K0
G91 G0 X50
Z-20
M5
