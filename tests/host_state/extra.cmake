# Saves and restores host state through the SELVANE.vst3 bundle built in this tree, loaded with
# JUCE's VST3 hosting (the hosting library and the host test fixture).
if(EXISTS "${PROJECT_SOURCE_DIR}/tools/hosting/HostedBundle.h" AND TARGET SELVANE_VST3)
    target_link_libraries(selvane_tests_${area} PRIVATE selvane_hosting)
    add_dependencies(selvane_tests_${area} SELVANE_VST3)
    # The module sits in <bundle>/Contents/<arch>-linux; the fixture walks up to the bundle.
    target_compile_definitions(selvane_tests_${area} PRIVATE
        SELVANE_TEST_VST3_MODULE_DIR="$<TARGET_FILE_DIR:SELVANE_VST3>")
else()
    message(STATUS "SELVANE: the plug-in or the hosting library is not built, so ${area} is disabled")
    set_target_properties(selvane_tests_${area} PROPERTIES EXCLUDE_FROM_ALL TRUE)
    set_tests_properties(${area} PROPERTIES DISABLED TRUE)
endif()
