# The tooltip tests move the one pointer of the shared virtual display (JUCE's tooltip window
# reads the pointer's position from the X server): window tests running at the same time would
# take its events, and they would move it.
set_tests_properties(gui_tooltips PROPERTIES RUN_SERIAL TRUE)
