' expect: line 2: InstructionError: Unknown code: GOTO
GOTO10
