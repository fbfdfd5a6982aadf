/*
 * Lights three lamps from a gain reduction, with hysteresis and a minimum lit time so that they do
 * not flicker. setGainReductionDb runs the per-lamp state, lampLit and holdCount, and requests a
 * repaint if a lamp switched. paint turns lampLit into either a bare glow or the full lamps with
 * engraved text, as lampsOnly selects. Hold times are counted in calls, so they depend on a steady
 * call rate.
 */
#include "ui/widgets/GrStepLamps.h"

#include "ui/style/Palette.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintagePainters.h"

#include <cmath>
#include <limits>

namespace slvx4820::ui
{

namespace
{
    struct LampRule
    {
        float onDb;   // lights at this reduction or more
        float offDb;  // may go out below this
        const char* label;
        float x;      // left of the lamp in the full form
        float glowX;  // left of the glow disc in the glow form
    };

    // Entries run in rising order of level; isLampLit and lampColour rely on these indices. The
    // gap between onDb and offDb is the hysteresis: at 2.8 dB a lit 3 dB lamp stays on, but an
    // unlit one stays off.
    constexpr std::array<LampRule, GrStepLamps::numLamps> lampRules { {
        { 1.0f, 0.6f, "1", 25.5f, 9.5f },
        { 3.0f, 2.6f, "3", 47.5f, 27.5f },
        { 6.0f, 5.6f, "6", 69.5f, 45.5f },
    } };

    // A lit lamp stays lit for at least this many further calls after the one that lit it.
    constexpr int holdCalls = 5;

    juce::Colour lampColour (size_t lamp) { return lamp == 2 ? palette::clipRed : palette::lampAmber; }
} // namespace

// The fonts are not owned. The pointer is read again in each full paint, so the object must
// outlive this component; null is allowed.
GrStepLamps::GrStepLamps (const VintageFonts* fontsToUse)
    : fonts (fontsToUse)
{
    setName ("GR step lamps");
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
}

GrStepLamps::~GrStepLamps() = default;

void GrStepLamps::setGainReductionDb (float db, bool active)
{
    auto changed = false;

    if (! active)
    {
        for (size_t i = 0; i < lampLit.size(); ++i)
        {
            // Read the lamp before clearing it, or the repaint would be lost. Bypass skips the
            // hold time.
            changed = changed || lampLit[i];
            lampLit[i] = false;
            holdCount[i] = 0;
        }
    }
    else
    {
        // NaN and infinity count as no reduction, so a lit lamp still runs out its hold and goes
        // dark.
        const auto reduction = std::isfinite (db) ? db : 0.0f;

        for (size_t i = 0; i < lampLit.size(); ++i)
        {
            const auto& rule = lampRules[i];

            if (! lampLit[i])
            {
                if (reduction >= rule.onDb)
                {
                    lampLit[i] = true;
                    holdCount[i] = 0;
                    changed = true;
                }
            }
            else if (reduction < rule.offDb && holdCount[i] >= holdCalls)
            {
                lampLit[i] = false;
                holdCount[i] = 0;
                changed = true;
            }
            else if (holdCount[i] < std::numeric_limits<int>::max())
            {
                // Counts calls since lighting, whatever the reduction. If it drops to 0 right
                // after lighting, five calls raise the count to 5 and the sixth puts the lamp out;
                // a lamp lit for longer goes out at once. The limit above prevents integer
                // overflow.
                ++holdCount[i];
            }
        }
    }

    if (changed)
        repaint();
}

void GrStepLamps::paint (juce::Graphics& g)
{
    if (lampsOnly)
        paintGlow (g);
    else
        paintFull (g);
}

void GrStepLamps::paintGlow (juce::Graphics& g)
{
    for (size_t i = 0; i < lampLit.size(); ++i)
    {
        if (! lampLit[i])
            continue;

        const auto glowX = lampRules[i].glowX;
        g.setColour (lampColour (i).withAlpha (0.16f));
        g.fillEllipse (glowX, 5.5f, 13.0f, 13.0f);
        g.setColour (lampColour (i).brighter (0.35f));
        // The offset of 4 centres the 5 pixel core in the 13 pixel disc.
        g.fillEllipse (glowX + 4.0f, 9.5f, 5.0f, 5.0f);
    }
}

void GrStepLamps::paintFull (juce::Graphics& g)
{
    const auto boldTypeface = fonts != nullptr ? fonts->getBoldTypeface() : detail::createEmbeddedTypeface (true);
    g.setFont (detail::fontForTypeface (boldTypeface, 10.4f, true));

    const auto engrave = [&g] (const juce::String& text, juce::Rectangle<float> box)
    {
        // The light copy goes first, one pixel lower, so that the ink covers all but its lower
        // edge.
        g.setColour (palette::emboss.withAlpha (0.55f));
        g.drawText (text, box.translated (0.0f, 1.0f), juce::Justification::centred, true);
        g.setColour (palette::ink.withAlpha (0.82f));
        g.drawText (text, box, juce::Justification::centred, true);
    };

    engrave ("GR", { 32.0f, 2.0f, 40.0f, 14.0f });

    for (size_t i = 0; i < lampLit.size(); ++i)
    {
        const auto& rule = lampRules[i];
        detail::drawLamp (g, { rule.x, 22.5f, 9.0f, 9.0f }, lampColour (i), lampLit[i]);
        engrave (rule.label, { rule.x - 5.5f, 36.0f, 20.0f, 14.0f });
    }
}

} // namespace slvx4820::ui
