# The editor host tests open SELVANE's own window through the SELVANE.vst3 bundle built in this
# tree, with JUCE's VST3 hosting, as a host does.
target_link_libraries(selvane_tests_editor_host PRIVATE selvane_hosting)

if(TARGET SELVANE_VST3)
    add_dependencies(selvane_tests_editor_host SELVANE_VST3)
    target_compile_definitions(selvane_tests_editor_host PRIVATE
        SELVANE_TEST_VST3_MODULE_DIR="$<TARGET_FILE_DIR:SELVANE_VST3>")
else()
    message(STATUS "SELVANE: the plug-in is not built, so the editor host tests are disabled")
    set_tests_properties(editor_host PROPERTIES DISABLED TRUE)
endif()
