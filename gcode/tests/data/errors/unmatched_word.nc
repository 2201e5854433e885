' expect: line 4: InstructionError: unmatched word
G1 X1 F1
(tail)
(A(B)C)
