# Fixture blobs of older host states live in tests/data.
target_compile_definitions(selvane_tests_${area} PRIVATE
    SLVX4820_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data")
