' expect: line 2: InstructionError: Invalid number "1.2.3"
G1 X1.2.3
