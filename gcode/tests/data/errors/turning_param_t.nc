' expect: line 3: InstructionError: Param T not consumed
' machine: turning
T0101
