(unknown codes and parameters with every ignore option on)
' options: ignoreUnknownGCode ignoreUnknownMCode ignoreParamNotConsumed
M3 S8000
G0 X10 Y10 M8
G1 X20 F100 K5 Q2 P1
G2 X30 Y0 R10 G99 H1
G0 X0 Y0
M30
