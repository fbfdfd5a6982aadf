#pragma once

#include <juce_graphics/juce_graphics.h>

namespace slvx4820::ui
{

/** The editor's two typefaces, made once from the embedded Cabin fonts. Either may be null
    when the platform refuses the data; fonts asked of a null typeface fall back to the default
    sans-serif face at the requested height. Owners hand it to their widgets by pointer. */
class VintageFonts
{
public:
    VintageFonts();

    /** A font of `height` pixels from the bold or the regular typeface. */
    juce::Font get (float height, bool bold) const;

    const juce::Typeface::Ptr& getRegularTypeface() const noexcept { return regular; }
    const juce::Typeface::Ptr& getBoldTypeface() const noexcept { return boldFace; }

private:
    juce::Typeface::Ptr regular;
    juce::Typeface::Ptr boldFace;

    JUCE_DECLARE_NON_COPYABLE (VintageFonts)
};

/** A font of `height` pixels from a typeface made from the embedded data on this call (nothing
    is cached). */
juce::Font vintageFont (float height, bool bold);

namespace detail
{
    /** Creates a typeface from the embedded bold or regular font data; null when refused. */
    juce::Typeface::Ptr createEmbeddedTypeface (bool bold);

    /** The font of `typeface` at `height`; with no typeface, the default sans-serif face at that
        height, bold or plain. A typeface-backed font keeps its typeface's weight. */
    juce::Font fontForTypeface (const juce::Typeface::Ptr& typeface, float height, bool bold);

    /** The bold label font for a control `height` pixels high: 0.52 x height, kept within
        10..15 px. Without `fonts` the bold typeface is made from the embedded data. */
    juce::Font labelFont (float height, const VintageFonts* fonts);

    /** Width of `text` laid out on one line in `font`, whitespace included. */
    float textWidth (const juce::Font& font, const juce::String& text);
} // namespace detail

} // namespace slvx4820::ui
