#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

class SLVX4820AudioProcessor;

/** The plug-in window. It holds the panel (laid out once in 1584 x 840 panel units) and shows it
    at any window size from 75 % to 200 % of that by one scale transform, keeping the aspect
    ratio. It opens at the processor's stored scale and stores every settled new scale back
    through an asynchronous update on the message thread. */
class SLVX4820AudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit SLVX4820AudioProcessorEditor (SLVX4820AudioProcessor&);
    ~SLVX4820AudioProcessorEditor() override;

    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr int panelWidth = 1584;
    static constexpr int panelHeight = 840;
    static constexpr int minScalePercent = 75;
    static constexpr int maxScalePercent = 200;

    /** The window size for a scale percent: width truncated, height rounded to the aspect. */
    static juce::Point<int> sizeForScalePercent (int percent);

    /** The height that keeps the aspect ratio for `width`. */
    static int aspectHeightForWidth (int width);

private:
    class Impl;

    std::unique_ptr<Impl> impl;
    SLVX4820AudioProcessor& processor;
    bool adjustingSize = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SLVX4820AudioProcessorEditor)
};
