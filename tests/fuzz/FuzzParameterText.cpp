// Parameter text: what a host sends as typed text (getValueForText) and what it asks to show
// (getText), for every parameter.
//
// The input is taken as text for getValueForText; its first four bytes are also read as the
// bits of a float for getText, so NaN, infinities and values far outside 0..1 come up too.

#include "fuzz/FuzzSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using namespace selvane::fuzz;

SLVX4820AudioProcessor* processor = nullptr;

/** The text as a host can hand it over: Unicode up to the first NUL (a VST3 host passes a
    NUL-terminated UTF-16 string, which JUCE turns into well-formed text). The input bytes are
    read as UTF-8; a raw juce::String of arbitrary bytes is something no host can produce. */
juce::String hostText (const std::uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    std::vector<juce::juce_wchar> codePoints;

    for (auto p = juce::CharPointer_UTF8 (bytes.c_str());;)
    {
        const auto c = p.getAndAdvance();

        if (c == 0)
            break;

        codePoints.push_back (c <= 0x10ffff ? c : 0xfffd);
    }

    codePoints.push_back (0);
    return juce::String (juce::CharPointer_UTF32 (codePoints.data()));
}

bool isNormalised (float value)
{
    return std::isfinite (value) && value >= 0.0f && value <= 1.0f;
}

/** The parameter a failed check was about, for the report. */
void checkFor (const juce::AudioProcessorParameter& parameter, bool condition, const char* what)
{
    if (! condition)
        fail ((what + juce::String (" (") + parameter.getName (64) + ")").toRawUTF8());
}

void checkTypedText (juce::RangedAudioParameter& parameter, const juce::String& text)
{
    const auto typed = parameter.getValueForText (text);
    checkFor (parameter, isNormalised (typed), "typed text gives a normalised value");

    const auto shown = parameter.getText (typed, 0);
    const auto retyped = parameter.getValueForText (shown);
    checkFor (parameter, isNormalised (retyped), "shown text typed back gives a normalised value");

    // The shown text stands for the value up to its display rounding (at most half a unit or
    // 1 %), never for another unit or sign.
    const auto typedPlain = parameter.convertFrom0to1 (typed);
    const auto retypedPlain = parameter.convertFrom0to1 (retyped);
    checkFor (parameter, std::abs (retypedPlain - typedPlain) <= 0.5f + 0.01f * std::abs (typedPlain),
              "shown text typed back gives about the value shown");

    // Once shown and typed back, a value stays put.
    const auto again = parameter.getValueForText (parameter.getText (retyped, 0));
    checkFor (parameter, std::abs (again - retyped) <= 1.0e-5f, "a value typed back from its text stays put");
}

void checkShownValue (juce::AudioProcessorParameter& parameter, float value, int maximumLength)
{
    // The length is only a wish: JUCE's own on/off and choice parameters ignore it, and a VST3
    // host always allows 128 characters. Asking must simply work.
    juce::ignoreUnused (parameter.getText (value, maximumLength));

    checkFor (parameter, isNormalised (parameter.getValueForText (parameter.getText (value, 0))), "any shown text reads back as a normalised value");
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    initialiseJuce();

    // The text functions keep no state: one processor serves every input.
    processor = makeProcessor().release();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto text = hostText (data, size);

    float value = 0.5f;
    if (size >= sizeof (float))
        std::memcpy (&value, data, sizeof (float));

    const auto maximumLength = size > sizeof (float) ? (int) (data[sizeof (float)] % 24) : 0;

    for (auto* parameter : processor->getParameters())
    {
        checkTypedText (dynamic_cast<juce::RangedAudioParameter&> (*parameter), text);
        checkShownValue (*parameter, value, maximumLength);
    }

    return 0;
}
