' expect: line 3: InstructionError: Too many actions
G0 X0
G0 G1 X1
