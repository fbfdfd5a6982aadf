#pragma once

#include "ui/widgets/MeterBallistics.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace slvx4820::ui::layout3d
{

/** Segments of one level bar. */
inline constexpr int levelSegmentsPerColumn = 24;

/** The 96 segment rectangles of the level bars in the bars' own pixels, column-major: entry
    c * 24 + s is column c (input left, input right, output left, output right), segment s
    (0 at the top). */
const std::array<juce::Rectangle<float>, 4 * levelSegmentsPerColumn>& levelSegments();

} // namespace slvx4820::ui::layout3d

namespace slvx4820::ui::detail
{

/** The input and output level bars: four columns of 24 lamps in 2.5 dB steps (red at 0 dB and
    above and the step below, amber down to -12.5 dB, green below), each with a dim hold marker.
    It lets mouse clicks through. */
class LevelBars : public juce::Component
{
public:
    LevelBars();
    ~LevelBars() override;

    /** One meter tick with the displayed levels in dB (input left, input right, output left,
        output right). Repaints only the segments whose light changed. */
    void advance (const std::array<float, 4>& meterDb);

    const LevelBarsState& getState() const noexcept { return state; }

    void paint (juce::Graphics& g) override;

private:
    LevelBarsState state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LevelBars)
};

} // namespace slvx4820::ui::detail
