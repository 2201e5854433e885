' expect: line 2: InstructionError: Unknown M code M3
M3 S1000
