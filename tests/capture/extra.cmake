# The recorded outputs live beside the test, in tests/capture/data.
target_compile_definitions(selvane_tests_${area} PRIVATE
    SLVX4820_CAPTURE_DIR="${CMAKE_CURRENT_LIST_DIR}/data")
