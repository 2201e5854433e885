' expect: line 3: InstructionError: Unknown G code G18
G0 X0
G18
