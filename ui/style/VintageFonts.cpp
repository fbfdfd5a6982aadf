/*
 * Makes fonts from the embedded regular and bold typefaces. A VintageFonts object creates both
 * once and reuses them, while vintageFont, and labelFont without such an object, ask for a
 * typeface on every call. These routes end in fontForTypeface, which applies the height.
 */
#include "ui/style/VintageFonts.h"

#include <SLVX4820Assets.h>

namespace slvx4820::ui
{

namespace detail
{
    juce::Typeface::Ptr createEmbeddedTypeface (bool bold)
    {
        if (bold)
            return juce::Typeface::createSystemTypefaceFor (SLVX4820Assets::CabinBold_ttf,
                                                            static_cast<size_t> (SLVX4820Assets::CabinBold_ttfSize));

        return juce::Typeface::createSystemTypefaceFor (SLVX4820Assets::CabinRegular_ttf,
                                                        static_cast<size_t> (SLVX4820Assets::CabinRegular_ttfSize));
    }

    juce::Font fontForTypeface (const juce::Typeface::Ptr& typeface, float height, bool bold)
    {
        // Style flags are never set on a typeface-backed font: JUCE would look the face up again
        // by name and drop the embedded typeface.
        if (typeface != nullptr)
            return juce::Font (typeface).withHeight (height);

        // With no typeface to carry the weight, the style flag is what makes this fallback font
        // bold.
        return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
    }

    juce::Font labelFont (float height, const VintageFonts* fonts)
    {
        // A height of 24 gives 12.48; below about 19.2 the font stays at 10, above about 28.8 at
        // 15.
        const auto fontHeight = juce::jlimit (10.0f, 15.0f, 0.52f * height);
        const auto typeface = fonts != nullptr ? fonts->getBoldTypeface() : createEmbeddedTypeface (true);
        return fontForTypeface (typeface, fontHeight, true);
    }

    float textWidth (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (font, text, 0.0f, 0.0f);
        // Measures from glyph 0, with -1 meaning all the rest; true counts whitespace too, so
        // trailing spaces widen the result.
        return glyphs.getBoundingBox (0, -1, true).getWidth();
    }
} // namespace detail

VintageFonts::VintageFonts()
    : regular (detail::createEmbeddedTypeface (false)),
      boldFace (detail::createEmbeddedTypeface (true))
{
}

juce::Font VintageFonts::get (float height, bool bold) const
{
    return detail::fontForTypeface (bold ? boldFace : regular, height, bold);
}

juce::Font vintageFont (float height, bool bold)
{
    return detail::fontForTypeface (detail::createEmbeddedTypeface (bold), height, bold);
}

} // namespace slvx4820::ui
