(arcs by radius and by centre, both directions)
' options: ignoreUnknownGCode
G0 X0 Y0
G2 X10 Y0 R5 F1000
G3 X0 Y0 R5
G2 X10 Y10 R10
G3 X0 Y0 R10
G0 X0 Y0
G2 X10 Y0 I5 J0
G3 X0 Y0 I-5 J0
(a full circle by centre: start equals end)
G2 X0 Y0 I5
G3 X0 Y0 J5
(repeated arcs take the line's own R, I, J)
G2 X10 Y0 R5
X20 R5
G3 X30 Y0 Z-2 R5
(other planes are not simulated: skipped with the option on)
G2 X40 Y0 R5 G18
G19 G0 X60
G0.5 X0
