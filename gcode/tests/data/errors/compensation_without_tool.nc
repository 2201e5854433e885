' expect: line 3: InstructionError: Exception: Tool is not defined and is required to calculate the corrector
G41
G1 X10 F100
