#pragma once

#include "ui/widgets/MeterBallistics.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace slvx4820::ui::detail
{

/** The gate's key lamps: two identical columns of ten green lamps that light from the bottom with
    the gate's held gain reduction. It lets mouse clicks through. */
class GateKeyMeter : public juce::Component
{
public:
    GateKeyMeter();
    ~GateKeyMeter() override;

    /** One meter tick: the gate's reduction now (0 while no audio runs) and whether the gate is
        in. Repaints only when the lit lamps change. */
    void advance (bool gateEnabled, float gainReductionDb);

    const GateKeyState& getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;

private:
    GateKeyState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GateKeyMeter)
};

} // namespace slvx4820::ui::detail
