' expect: line 3: InstructionError: Unknown M code M6
' machine: turning
M6 T1
