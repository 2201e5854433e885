' expect: line 2: InstructionError: Unknown character "#"
G1 X#1
