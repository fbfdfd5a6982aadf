#include "ui/workspace/FrequencyText.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <system_error>

namespace slvx4820::ui
{
namespace
{

// Not std::isxdigit: that one asks the global locale.
bool isHexDigit (char c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// std::from_chars never looks at the locale; it lacks strtod's optional '+' and "0x" prefix,
// which are handled here so that the accepted syntax is exactly that of strtod in the C locale.
std::optional<double> readCLocaleNumber (const std::string& text)
{
    const char* first = text.data();
    const char* const last = text.data() + text.size();
    bool negative = false;

    if (first != last && (*first == '+' || *first == '-'))
    {
        negative = (*first == '-');
        ++first;
    }

    if (first == last || *first == '+' || *first == '-')
        return std::nullopt;

    auto format = std::chars_format::general;

    if (last - first > 2 && first[0] == '0' && (first[1] == 'x' || first[1] == 'X'))
    {
        format = std::chars_format::hex;
        first += 2;

        // strtod reads "0x-1" or "0xinf" as a bare 0 followed by junk.
        if (! (isHexDigit (*first) || *first == '.'))
            return std::nullopt;
    }

    double value = 0.0;
    const auto result = std::from_chars (first, last, value, format);

    // Out of range: strtod would give an infinity (refused below anyway) or a value that rounds
    // to zero; refusing both keeps the rule simple and loses nothing.
    if (result.ec != std::errc() || result.ptr != last)
        return std::nullopt;

    return negative ? -value : value;
}

} // namespace

bool parseTypedFrequency (const juce::String& text, int filterIndex, float& hzOut)
{
    auto rest = text.trim().toLowerCase();

    if (rest == "off")
    {
        hzOut = 0.0f;
        return true;
    }

    double multiplier = 1.0;

    if (rest.endsWith ("khz"))
    {
        multiplier = 1000.0;
        rest = rest.dropLastCharacters (3);
    }
    else if (rest.endsWith ("k"))
    {
        multiplier = 1000.0;
        rest = rest.dropLastCharacters (1);
    }
    else if (rest.endsWith ("hz"))
    {
        rest = rest.dropLastCharacters (2);
    }

    const auto number = readCLocaleNumber (rest.trim().toStdString());

    if (! number.has_value())
        return false;

    const auto hz = *number * multiplier;

    if (! std::isfinite (hz) || hz < 0.0)
        return false;

    if (hz == 0.0)
    {
        hzOut = 0.0f;
        return true;
    }

    const auto [lowestHz, highestHz] = filterIndex == 0 ? std::pair { 20.0, 400.0 } : std::pair { 3000.0, 20000.0 };
    hzOut = static_cast<float> (juce::jlimit (lowestHz, highestHz, hz));
    return true;
}

juce::String formatFrequency (float hz)
{
    if (hz < 1000.0f)
        return juce::String (juce::roundToInt (hz)) + " Hz";

    return formatFixedDecimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
}

} // namespace slvx4820::ui
