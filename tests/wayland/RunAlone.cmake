# Tests that measure how the program keeps up: run with nothing beside them,
# so another test's compositor or server does not take the time they measure
# (sway drops a client that falls behind in reading a flood of moves).
set_tests_properties(Wayland.AFloodOfMovesEndsWithTheLastFrameAndFlatMemory
                     PROPERTIES RUN_SERIAL TRUE)
