%
O1000 (basic words, modes and positions)
' machine: milling
N10 G17 G54 G80 G49
N20 G90 G40
N30 X10 Y10 (no motion yet: only the programmed position moves)
N40 G0 X0 Y0 Z5
N50 G1 Z-1 F200 S12000
N60 X20
N70 Y15 F400.5
N80 x30 y+15.
N90 G91 X-5 Y-5
N100 X-5
N110 G0 Z10
N120 G90 G0 X0 Y0
g01x.5y-.5

N130 F300
N140 G0 X10 X12
%
