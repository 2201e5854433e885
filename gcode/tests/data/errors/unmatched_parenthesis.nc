' expect: line 2: InstructionError: unmatched parenthesis
G1 X5)
