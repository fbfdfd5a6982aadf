#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace slvx4820::ui
{

/** The decoded editor images, shared by every open editor of the process.

    Hold it through juce::SharedResourcePointer: the first holder creates it, decoding every
    embedded picture (on a few threads at once), later holders share it, and it goes away with
    the last holder. Message thread only.
*/
class UiImageResources
{
public:
    UiImageResources();

    /** The decoded image of an embedded resource, or a null image when there is no such
        resource or it cannot be decoded. Each resource is decoded at most once, also when the
        decode fails. */
    juce::Image get (const char* name);

private:
    std::map<juce::String, juce::Image> images;

    JUCE_DECLARE_NON_COPYABLE (UiImageResources)
};

} // namespace slvx4820::ui
