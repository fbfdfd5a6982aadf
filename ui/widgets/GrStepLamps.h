#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace slvx4820::ui
{

class VintageFonts;

/** Three compressor gain-reduction lamps at 1, 3 and 6 dB. A lamp lights when the reduction
    reaches its level and stays lit for at least five further calls (the meter ticks), however
    low the reduction falls meanwhile; it then goes out once the reduction is 0.4 dB below its
    level. Clicks pass through to what lies below. */
class GrStepLamps : public juce::Component
{
public:
    explicit GrStepLamps (const VintageFonts* fonts);
    ~GrStepLamps() override;

    static constexpr int numLamps = 3;

    /** Called on every meter tick with the reduction in dB (a positive number); `active` is
        false while the compressor is bypassed, which puts every lamp out at once. */
    void setGainReductionDb (float db, bool active);

    /** The 1, 3 and 6 dB lamps, in that order. */
    bool isLampLit (int lamp) const noexcept { return lampLit[static_cast<size_t> (lamp)]; }

    /** Paint only the glow of lit lamps, for drawing over the panel art. */
    bool lampsOnly = false;

    void paint (juce::Graphics&) override;

private:
    void paintGlow (juce::Graphics&);
    void paintFull (juce::Graphics&);

    const VintageFonts* fonts;
    std::array<bool, numLamps> lampLit {};
    std::array<int, numLamps> holdCount {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GrStepLamps)
};

} // namespace slvx4820::ui
