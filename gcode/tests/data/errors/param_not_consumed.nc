' expect: line 2: InvalidParameterError: Param K, Q not consumed
G1 X1 F1 K5 Q2
