# Drives SELVANE's own window inside the SELVANE.vst3 bundle built in this tree, loaded with
# JUCE's VST3 hosting, with real X input (XTest) under Xvfb.
target_link_libraries(selvane_tests_gui_canvas_host PRIVATE selvane_hosting ${CMAKE_DL_LIBS})

if(TARGET SELVANE_VST3)
    add_dependencies(selvane_tests_gui_canvas_host SELVANE_VST3)
    target_compile_definitions(selvane_tests_gui_canvas_host PRIVATE
        SELVANE_TEST_VST3_MODULE_DIR="$<TARGET_FILE_DIR:SELVANE_VST3>")
else()
    message(STATUS "SELVANE: the plug-in is not built, so the canvas host tests are disabled")
    set_tests_properties(gui_canvas_host PROPERTIES DISABLED TRUE)
endif()

# It moves the one pointer of the shared virtual display: other window tests running at the same
# time would take its events.
set_tests_properties(gui_canvas_host PROPERTIES RUN_SERIAL TRUE)
