# The host tests load the SELVANE.vst3 bundle built in this tree through JUCE's VST3 hosting.
target_link_libraries(selvane_tests_host PRIVATE selvane_hosting)

if(TARGET SELVANE_VST3)
    add_dependencies(selvane_tests_host SELVANE_VST3)
    # The module sits in <bundle>/Contents/<arch>-linux; the test walks up to the bundle.
    target_compile_definitions(selvane_tests_host PRIVATE
        SELVANE_TEST_VST3_MODULE_DIR="$<TARGET_FILE_DIR:SELVANE_VST3>")
else()
    message(STATUS "SELVANE: the plug-in is not built, so the host tests are disabled")
    set_tests_properties(host PROPERTIES DISABLED TRUE)
endif()
