#include "plugin/StateSanitiser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <iterator>
#include <memory>
#include <system_error>
#include <vector>

namespace slvx4820
{

namespace
{
    const juce::Identifier parametersType ("PARAMETERS");
    const juce::Identifier paramType ("PARAM");
    const juce::Identifier idProperty ("id");
    const juce::Identifier valueProperty ("value");

    // Older states stored each EQ band frequency as a choice index 0, 1 or 2. A stored value below
    // the band's lowest continuous frequency can only be such an index.
    struct LegacyEqFrequency
    {
        const char* parameterId;
        double belowHz;
        double indexHz[3];
    };

    constexpr LegacyEqFrequency legacyEqFrequencies[] {
        { "eq.foundation.frequency", 30.0, { 30.0, 70.0, 130.0 } },
        { "eq.body.frequency", 200.0, { 220.0, 470.0, 700.0 } },
        { "eq.focus.frequency", 600.0, { 1200.0, 2700.0, 3700.0 } },
        { "eq.air.frequency", 2000.0, { 8000.0, 10000.0, 12000.0 } },
    };

    constexpr double legacyIndexTolerance = 0.001;

    constexpr size_t numLegacyEqFrequencies = std::size (legacyEqFrequencies);

    // The IDs whose first child the rules below look at: the legacy EQ frequencies, then the
    // order switch.
    constexpr size_t preEqSlot = numLegacyEqFrequencies;
    using MarkedChildren = std::array<juce::ValueTree, numLegacyEqFrequencies + 1>;

    /** The first child of tree with each of those IDs (an invalid tree where there is none), found
        in one pass over the children, which a tree from outside may have very many of. */
    MarkedChildren findMarkedChildren (const juce::ValueTree& tree)
    {
        std::array<juce::String, std::tuple_size_v<MarkedChildren>> ids;

        for (size_t i = 0; i < numLegacyEqFrequencies; ++i)
            ids[i] = legacyEqFrequencies[i].parameterId;

        ids[preEqSlot] = "comp.preEq";

        MarkedChildren found;
        auto missing = found.size();

        for (const auto& child : tree)
        {
            const auto id = child.getProperty (idProperty).toString();

            for (size_t i = 0; i < ids.size(); ++i)
            {
                if (! found[i].isValid() && id == ids[i])
                {
                    found[i] = child;
                    --missing;
                }
            }

            if (missing == 0)
                break;
        }

        return found;
    }

    void migrateLegacyEqFrequencies (const MarkedChildren& marked)
    {
        for (size_t i = 0; i < numLegacyEqFrequencies; ++i)
        {
            const auto& row = legacyEqFrequencies[i];
            auto child = marked[i];
            double value = 0.0;

            if (! child.hasType (paramType) || ! readFiniteNumber (child.getProperty (valueProperty), value)
                || value >= row.belowHz)
                continue;

            const auto index = nearestIntegerHalfEven (value);

            if (index >= 0.0 && index <= 2.0 && std::abs (value - index) <= legacyIndexTolerance)
                child.setProperty (valueProperty, row.indexHz[static_cast<int> (index)], nullptr);
        }
    }

    // Clamp, snap with the range's own rule (its snapping function or its interval), clamp again.
    float legalPlainValue (const juce::RangedAudioParameter& parameter, float value)
    {
        const auto& range = parameter.getNormalisableRange();
        const auto clamped = juce::jlimit (range.start, range.end, value);
        return juce::jlimit (range.start, range.end, range.snapToLegalValue (clamped));
    }

    juce::ValueTree defaultParameterTree (const juce::AudioProcessorValueTreeState& parameters)
    {
        juce::ValueTree result (parametersType);

        for (auto* processorParameter : parameters.processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (processorParameter);

            if (ranged == nullptr || parameters.getParameter (ranged->paramID) != ranged)
                continue;

            juce::ValueTree param (paramType);
            param.setProperty (idProperty, ranged->paramID, nullptr);
            param.setProperty (valueProperty, ranged->convertFrom0to1 (ranged->getDefaultValue()), nullptr);
            result.appendChild (param, nullptr);
        }

        return result;
    }
} // namespace

//==============================================================================
bool parseFiniteNumber (const juce::String& text, double& out)
{
    const auto trimmed = text.trim();
    const auto utf8 = trimmed.toStdString();
    const auto* begin = utf8.data();
    const auto* end = begin + utf8.size();

    // std::from_chars never looks at the locale but, unlike the C parser, refuses an explicit '+'.
    if (begin != end && *begin == '+')
    {
        ++begin;

        if (begin == end || *begin == '+' || *begin == '-')
            return false;
    }

    if (begin == end)
        return false;

    double value = 0.0;
    const auto [next, error] = std::from_chars (begin, end, value, std::chars_format::general);

    if (error != std::errc() || next != end)
        return false;

    out = value;
    return std::isfinite (value);
}

bool readFiniteNumber (const juce::var& value, double& out)
{
    if (value.isDouble() || value.isInt() || value.isInt64())
    {
        out = static_cast<double> (value);
        return std::isfinite (out);
    }

    if (value.isBool())
    {
        out = static_cast<bool> (value) ? 1.0 : 0.0;
        return true;
    }

    if (value.isString())
        return parseFiniteNumber (value.toString(), out);

    return false;
}

juce::String formatNumber (double value)
{
    char buffer[64] {};
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer) - 1, value);

    if (error != std::errc())
        return {};

    return juce::String (buffer, static_cast<size_t> (end - buffer));
}

namespace
{
    bool hasTextChild (const juce::XmlElement& xml)
    {
        for (const auto* child = xml.getFirstChildElement(); child != nullptr; child = child->getNextElement())
            if (child->isTextElement())
                return true;

        return false;
    }

    // Removes the text and CDATA children of xml with one pass over its child list.
    // (XmlElement::deleteAllTextElements searches the list from its start for every child it
    // removes, which takes minutes for a long run of text between elements.) Detaching the first
    // child and prepending one are constant-time steps, so the elements are detached from the
    // front and put back from the last.
    void removeTextChildren (juce::XmlElement& xml)
    {
        std::vector<std::unique_ptr<juce::XmlElement>> elements;

        while (auto* first = xml.getFirstChildElement())
        {
            xml.removeChildElement (first, false);
            std::unique_ptr<juce::XmlElement> child (first);

            if (! child->isTextElement())
                elements.push_back (std::move (child));
        }

        for (auto element = elements.rbegin(); element != elements.rend(); ++element)
            xml.prependChildElement (element->release());
    }

    // Removes the text and CDATA children of xml and of its descendants; a child list without
    // any is left as it is.
    void removeTextElements (juce::XmlElement& xml)
    {
        if (hasTextChild (xml))
            removeTextChildren (xml);

        for (auto* child : xml.getChildIterator())
            removeTextElements (*child);
    }

    // How far around the direct mapping normalisedValueForPlain looks, in units in the last
    // place; the drift of one pass through a float mapping is a few units.
    constexpr int normalisedSearchSteps = 64;

    // The plain value the parameter tree reads after the parameter is set to normalised: the
    // parameter stores convertFrom0to1 (normalised) and the tree maps it through 0..1 again.
    float plainValueReadBack (const juce::RangedAudioParameter& parameter, float normalised)
    {
        return parameter.convertFrom0to1 (parameter.convertTo0to1 (parameter.convertFrom0to1 (normalised)));
    }

    void replaceNumbersWithText (juce::ValueTree& tree)
    {
        for (int i = 0; i < tree.getNumProperties(); ++i)
        {
            const auto name = tree.getPropertyName (i);
            const auto& value = tree.getProperty (name);

            if (value.isDouble())
                tree.setProperty (name, formatNumber (static_cast<double> (value)), nullptr);
        }

        for (auto child : tree)
            replaceNumbersWithText (child);
    }
} // namespace

juce::ValueTree withNumbersAsText (const juce::ValueTree& tree)
{
    auto copy = tree.createCopy();
    replaceNumbersWithText (copy);
    return copy;
}

double nearestIntegerHalfEven (double value) noexcept
{
    // std::nearbyint follows the current rounding mode, which is round-to-nearest-even unless
    // someone changed it; compute it explicitly so that the rule does not depend on that.
    const auto lower = std::floor (value);
    const auto fraction = value - lower;

    if (fraction < 0.5)
        return lower;

    if (fraction > 0.5)
        return lower + 1.0;

    return std::fmod (lower, 2.0) == 0.0 ? lower : lower + 1.0;
}

juce::ValueTree parameterTreeInCreationOrder (const juce::AudioProcessorValueTreeState& parameters,
                                              const juce::ValueTree& tree)
{
    juce::ValueTree ordered (tree.getType());
    ordered.copyPropertiesFrom (tree, nullptr);

    std::vector<bool> taken (static_cast<size_t> (tree.getNumChildren()), false);

    for (const auto* processorParameter : parameters.processor.getParameters())
    {
        const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (processorParameter);

        if (ranged == nullptr)
            continue;

        for (int i = 0; i < tree.getNumChildren(); ++i)
        {
            if (! taken[static_cast<size_t> (i)] && tree.getChild (i).getProperty (idProperty).toString() == ranged->paramID)
            {
                ordered.appendChild (tree.getChild (i).createCopy(), nullptr);
                taken[static_cast<size_t> (i)] = true;
                break;
            }
        }
    }

    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (! taken[static_cast<size_t> (i)])
            ordered.appendChild (tree.getChild (i).createCopy(), nullptr);

    return ordered;
}

float normalisedValueForPlain (const juce::RangedAudioParameter& parameter, float plain)
{
    const auto direct = parameter.convertTo0to1 (plain);

    if (! std::isfinite (direct) || ! std::isfinite (plain))
        return direct;

    auto best = direct;
    auto bestError = std::abs (plainValueReadBack (parameter, direct) - plain);

    // Search outwards, nearest candidates first, so the value closest to the direct mapping wins.
    auto below = direct;
    auto above = direct;

    for (int step = 0; step < normalisedSearchSteps && bestError > 0.0f; ++step)
    {
        below = std::nextafter (below, 0.0f);
        above = std::nextafter (above, 1.0f);

        for (const auto candidate : { below, above })
        {
            const auto error = std::abs (plainValueReadBack (parameter, candidate) - plain);

            if (error < bestError)
            {
                best = candidate;
                bestError = error;
            }
        }
    }

    return best;
}

juce::ValueTree valueTreeFromXml (juce::XmlElement& xml)
{
    if (xml.isTextElement())
        return {};

    removeTextElements (xml);
    return juce::ValueTree::fromXml (xml);
}

//==============================================================================
juce::ValueTree sanitiseParameterState (const juce::AudioProcessorValueTreeState& parameters,
                                        const juce::ValueTree& input)
{
    auto result = defaultParameterTree (parameters);

    if (! input.isValid() || ! input.hasType (parametersType))
        return result;

    auto work = input.createCopy();
    const auto marked = findMarkedChildren (work);
    migrateLegacyEqFrequencies (marked);

    // Trees from before the order switch existed always ran the EQ before the compressor.
    if (! marked[preEqSlot].isValid())
    {
        auto preEq = result.getChildWithProperty (idProperty, "comp.preEq");

        if (preEq.isValid())
            preEq.setProperty (valueProperty, 0.0, nullptr);
    }

    for (const auto& child : work)
    {
        if (! child.hasType (paramType))
            continue;

        const auto id = child.getProperty (idProperty).toString();
        auto* parameter = parameters.getParameter (id);
        double value = 0.0;

        if (parameter == nullptr || ! readFiniteNumber (child.getProperty (valueProperty), value))
            continue;

        const auto legal = legalPlainValue (*parameter, static_cast<float> (value));

        auto target = result.getChildWithProperty (idProperty, id);

        if (target.isValid() && std::isfinite (legal))
            target.setProperty (valueProperty, legal, nullptr);
    }

    return result;
}

} // namespace slvx4820
