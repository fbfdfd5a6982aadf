# Fails when a source includes a header from a layer above its own. The layers, lowest first:
# dsp/, plugin/, then the editor's folders ui/style/, ui/widgets/, ui/workspace/, ui/analyzer/,
# ui/canvas/ and the editor shell in ui/ itself. A file may include its own layer and those
# below it, so that each folder can be read, built and tested without the ones above it.
#
#   cmake -DSOURCE_DIR=<top of the tree> -P CheckIncludes.cmake

set(layers dsp plugin ui/style ui/widgets ui/workspace ui/analyzer ui/canvas ui)

# The layer of a path relative to the top of the tree: its folder, or ui for the shell.
function(layer_of path out)
    get_filename_component(folder "${path}" DIRECTORY)
    list(FIND layers "${folder}" index)
    set(${out} ${index} PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}"
    "${SOURCE_DIR}/dsp/*.h" "${SOURCE_DIR}/dsp/*.cpp"
    "${SOURCE_DIR}/plugin/*.h" "${SOURCE_DIR}/plugin/*.cpp"
    "${SOURCE_DIR}/ui/*.h" "${SOURCE_DIR}/ui/*.cpp")

set(violations "")
foreach(source IN LISTS sources)
    layer_of("${source}" own)
    if(own LESS 0)
        string(APPEND violations "  ${source}: in a folder that has no layer\n")
        continue()
    endif()
    file(STRINGS "${SOURCE_DIR}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"(dsp|plugin|ui)/")
    foreach(line IN LISTS includes)
        string(REGEX REPLACE "^[^\"]*\"([^\"]+)\".*$" "\\1" included "${line}")
        layer_of("${included}" theirs)
        if(theirs GREATER own)
            string(APPEND violations "  ${source} includes ${included}\n")
        endif()
    endforeach()
endforeach()

if(violations)
    message(FATAL_ERROR "Includes that point up the layers:\n${violations}")
endif()
list(LENGTH sources count)
message(STATUS "${count} sources include only their own layer and those below it")
