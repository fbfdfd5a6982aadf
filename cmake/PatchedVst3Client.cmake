# JUCE's VST3 client is compiled into the plug-in bundle, so the way it reads a host's state is
# ours to make safe. The client appends a trailer to every state it saves (its private data with
# the host bypass value, a 64-bit size and the marker "JUCEPrivateData") and trusts that size
# when it reads a state back: a state from elsewhere could make it read outside the state, and
# its reader of the private data recurses and allocates as the data says.
#
# selvane_use_patched_vst3_client() makes the plug-in compile a copy of the installed client,
# written into the build tree at configure time, with these changes:
#   1. a trailer whose size does not fit inside the state, or does not lead to the zero word
#      written in front of the private data, refuses the whole state;
#   2. the private data is read by slvx4820::readClientBypass (plugin/ClientPrivateData.h);
#   3. the host bypass it holds is applied only when the processor has accepted its own part of
#      the state (SLVX4820AudioProcessor::restoreHostState), so a refused state moves nothing;
#   4. at most slvx4820::maxHostStateBytes are read from the host's stream: a longer state is
#      refused as soon as one byte more has been read (the client used to read and keep up to
#      100 MiB from a stream of known size, and all of a stream of unknown size).
# Every valid state, with or without the trailer, is read as before. Configuring stops when the
# installed source lacks the exact text that a change replaces.

# Stops configuring unless content holds exactly one copy of anchor.
function(_selvane_expect_once content anchor source)
    string(FIND "${content}" "${anchor}" first)
    string(FIND "${content}" "${anchor}" last REVERSE)

    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "SELVANE: ${source} no longer holds exactly one copy of the text to "
                            "replace:\n${anchor}\nCheck the changes in cmake/PatchedVst3Client.cmake "
                            "against this JUCE version.")
    endif()
endfunction()

# Replaces the one occurrence of anchor in the variable content_var.
function(_selvane_replace_once content_var anchor replacement source)
    _selvane_expect_once("${${content_var}}" "${anchor}" "${source}")
    string(REPLACE "${anchor}" "${replacement}" result "${${content_var}}")
    set(${content_var} "${result}" PARENT_SCOPE)
endfunction()

# Writes content to file only when it differs, so that configuring again rebuilds nothing.
function(_selvane_write_if_changed file content)
    if(EXISTS "${file}")
        file(READ "${file}" existing)

        if(existing STREQUAL content)
            return()
        endif()
    endif()

    file(WRITE "${file}" "${content}")
endfunction()

function(selvane_use_patched_vst3_client plugin_target)
    set(client_library juce_audio_plugin_client_VST3)

    if(NOT TARGET ${client_library})
        message(FATAL_ERROR "SELVANE: JUCE's VST3 client library ${client_library} is missing")
    endif()

    # The client library hands its sources to the plug-in target; the VST3 one is a unit that
    # includes the wrapper from its VST3 folder.
    get_target_property(client_sources ${client_library} INTERFACE_SOURCES)
    set(unit_source "")

    foreach(source IN LISTS client_sources)
        if(source MATCHES "/juce_audio_plugin_client_VST3\\.cpp$")
            set(unit_source "${source}")
        endif()
    endforeach()

    if(unit_source STREQUAL "")
        message(FATAL_ERROR "SELVANE: ${client_library} does not compile juce_audio_plugin_client_VST3.cpp")
    endif()

    get_filename_component(client_folder "${unit_source}" DIRECTORY)
    set(wrapper_source "${client_folder}/VST3/juce_VST3_Wrapper.cpp")
    set(patched_folder "${CMAKE_BINARY_DIR}/patched_vst3_client")

    file(READ "${unit_source}" unit)
    string(REPLACE "\r\n" "\n" unit "${unit}")
    # A copy of the unit next to the patched wrapper includes that one instead.
    _selvane_expect_once("${unit}" [==[#include "VST3/juce_VST3_Wrapper.cpp"]==] "${unit_source}")

    file(READ "${wrapper_source}" wrapper)
    # The installed file has Windows line ends; the texts below have Unix ones.
    string(REPLACE "\r\n" "\n" wrapper "${wrapper}")

    _selvane_replace_once(wrapper
[==[#include <juce_audio_processors/format_types/juce_VST3Common.h>
]==]
[==[#include <juce_audio_processors/format_types/juce_VST3Common.h>

// SELVANE: the bounded reader of the client's private data, and the processor, which says
// whether it accepted a state.
#include "plugin/ClientPrivateData.h"
#include "plugin/PluginProcessor.h"
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);
                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]==]
[==[                privateDataSize = ByteOrder::swapIfBigEndian (privateDataSize);

                // SELVANE: the size comes from the state itself. The private data, the zero word
                // written in front of it, the size and the marker must lie inside the state, and
                // that word must be zero; a size that does not fit (which the arithmetic below
                // would wrap around) or that points elsewhere marks a damaged state, and the whole
                // state is refused.
                const auto trailerBytes = (uint64) (jucePrivDataIdentifierSize + 2 * sizeof (uint64));

                if (size < trailerBytes || privateDataSize > size - trailerBytes)
                    return;

                uint64 wordBeforePrivateData;
                std::memcpy (&wordBeforePrivateData, buffer + (size - trailerBytes - privateDataSize), sizeof (uint64));

                if (wordBeforePrivateData != 0)
                    return;

                size -= privateDataSize + jucePrivDataIdentifierSize + sizeof (uint64);
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[        auto size = (uint64) sizeAsInt;
]==]
[==[        auto size = (uint64) sizeAsInt;

        // SELVANE: the client's private data, applied once the processor has accepted the state.
        const char* privateData = nullptr;
        int privateDataBytes = 0;
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[                if (privateDataSize > 0)
                    setJucePrivateStateInformation (buffer + size, static_cast<int> (privateDataSize));

                size -= sizeof (uint64);
            }
        }

        if (size > 0)
            pluginInstance->setStateInformation (data, static_cast<int> (size));
    }
]==]
[==[                privateData = buffer + size;
                privateDataBytes = static_cast<int> (privateDataSize);

                size -= sizeof (uint64);
            }
        }

        // SELVANE: the host bypass in the private data follows the processor's part of the state:
        // a state that the processor refuses moves nothing, the host bypass included.
        auto* processor = dynamic_cast<SLVX4820AudioProcessor*> (pluginInstance);
        const bool accepted = processor != nullptr && size > 0
                           && processor->restoreHostState (data, static_cast<int> (size));

        if (accepted && privateDataBytes > 0)
            setJucePrivateStateInformation (privateData, privateDataBytes);
    }
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[             && size < 1024 * 1024 * 100) // (some hosts seem to return junk for the size)
]==]
[==[             && size <= (Steinberg::int64) slvx4820::maxHostStateBytes) // SELVANE: a larger size, or junk,
                                                                        // is read as an unknown stream
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[                Steinberg::int32 bytesRead = 0;
                auto status = state->read (buffer, (Steinberg::int32) bytesPerBlock, &bytesRead);
]==]
[==[                Steinberg::int32 bytesRead = 0;

                // SELVANE: a state longer than the most that is read is refused as soon as one
                // byte more has come.
                if (allData.getDataSize() > slvx4820::maxHostStateBytes)
                    return false;

                const auto wanted = jmin (bytesPerBlock, slvx4820::maxHostStateBytes + 1 - allData.getDataSize());
                auto status = state->read (buffer, (Steinberg::int32) wanted, &bytesRead);
]==]
        "${wrapper_source}")

    _selvane_replace_once(wrapper
[==[                auto privateData = ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
                setBypassed (static_cast<bool> (privateData.getProperty ("Bypass", var (false))));
]==]
[==[                // SELVANE: read with a reader that stays inside the data and does not recurse.
                setBypassed (slvx4820::readClientBypass (data, static_cast<size_t> (sizeInBytes)));
]==]
        "${wrapper_source}")

    _selvane_write_if_changed("${patched_folder}/juce_audio_plugin_client_VST3.cpp" "${unit}")
    _selvane_write_if_changed("${patched_folder}/VST3/juce_VST3_Wrapper.cpp" "${wrapper}")
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${unit_source}" "${wrapper_source}")

    list(TRANSFORM client_sources REPLACE "^.*/juce_audio_plugin_client_VST3\\.cpp$"
                                          "${patched_folder}/juce_audio_plugin_client_VST3.cpp")
    set_property(TARGET ${client_library} PROPERTY INTERFACE_SOURCES "${client_sources}")

    # The wrapper's own includes ("../utility/...") are found from the installed client's folder;
    # ClientPrivateData.h from the project's.
    target_include_directories(${plugin_target} PRIVATE "${client_folder}/VST3" "${PROJECT_SOURCE_DIR}")
endfunction()
