# JUCE's modules are compiled exactly once, into selvane_juce, which the plug-in, the tests,
# the benchmarks and the tools all link. JUCE's module targets are INTERFACE libraries that
# would otherwise add every module source to each target that links them.

pkg_check_modules(SELVANE_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisfile vorbisenc ogg)

add_library(selvane_juce STATIC)

target_link_libraries(selvane_juce
    PRIVATE
        juce::juce_audio_processors
        juce::juce_dsp
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::SELVANE_CODECS)

# Debian's JUCE decodes images with the system libpng and libjpeg; its own juce_add_* targets
# link them, a plain library must do it itself.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(selvane_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

# These settings must be identical in every translation unit that includes JUCE headers.
set(SELVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_PLUGINHOST_VST3=1
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0
    JUCE_STRICT_REFCOUNTEDPOINTER=1
    JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

target_compile_definitions(selvane_juce PUBLIC ${SELVANE_JUCE_DEFINITIONS})

# The fuzz targets steer by the coverage of every library, JUCE's included, and by the operands
# of the comparisons in the project's own code, which decide what reaches JUCE. Tracing every
# comparison inside JUCE as well (each string, var and tree operation of a restore) would cost
# them about a quarter of their speed.
if(SELVANE_BUILD_FUZZERS)
    target_compile_options(selvane_juce PRIVATE -fno-sanitize-coverage=trace-cmp)
endif()

# Hand the module include paths and definitions on to everything that links the library,
# without handing on the module sources.
target_include_directories(selvane_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:selvane_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(selvane_juce INTERFACE
    $<TARGET_PROPERTY:selvane_juce,COMPILE_DEFINITIONS>)
