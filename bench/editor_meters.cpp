// The editor's message-thread cost while audio plays. Needs a display (run under xvfb-run -a):
//
//   xvfb-run -a build/release/bench/selvane_bench_editor_meters
//
//   MessageThreadWithAudio/<scale>   the editor on screen at <scale> percent while another
//       thread feeds the processor in real time with noise whose level moves like music; the
//       "cpu%" counter is the message thread's CPU time per second of wall time (meters, needle,
//       lamps, header checks, the EQ analyzer's spectrum and all the painting they cause).
//       Targets: under 5 % of one core at 100 %, under 10 % at 200 %.
//   MessageThreadWithAudio/<scale>/analyzer:0   the same with the EQ analyzer hidden (and so
//       switched off): the meters' own share.
#include "bench/GuiBenchSupport.h"
#include "ui/analyzer/EqAnalyzer.h"

#include <cmath>
#include <memory>

namespace
{

using namespace slvx4820::bench;

/** Noise with a level that swells and fades (0.05 to 0.9 peak) over a few seconds and a faster
    flutter on top, so that the meters, the needle and the lamps keep moving. */
void musicLikeNoise (juce::AudioBuffer<float>& buffer, double startSeconds)
{
    static juce::Random random (1234);

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const auto t = startSeconds + i / RealTimeAudio::sampleRate;
        const auto swell = 0.5 + 0.5 * std::sin (juce::MathConstants<double>::twoPi * 0.23 * t);
        const auto flutter = 0.7 + 0.3 * std::sin (juce::MathConstants<double>::twoPi * 3.1 * t);
        const auto level = (float) (0.05 + 0.85 * swell * flutter);

        for (int c = 0; c < buffer.getNumChannels(); ++c)
            buffer.setSample (c, i, level * (random.nextFloat() * 2.0f - 1.0f));
    }
}

void hideEqAnalyzer (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (dynamic_cast<slvx4820::ui::EqAnalyzer*> (child) != nullptr)
            child->setVisible (false);
        else
            hideEqAnalyzer (*child);
    }
}

void MessageThreadWithAudio (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    processor.setUiScalePercent (static_cast<int> (state.range (0)));

    // The compressor and the gate working, so that the needle and the gate lamps move too.
    const auto set = [&processor] (const char* id, float plain)
    {
        if (auto* parameter = processor.getValueTreeState().getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
    };
    set ("comp.thresholdDb", -24.0f);
    set ("gate.bypass", 0.0f);
    set ("gate.thresholdDb", -20.0f);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    if (state.range (1) == 0)
        hideEqAnalyzer (*editor);

    processor.prepareToPlay (RealTimeAudio::sampleRate, RealTimeAudio::blockSize);
    RealTimeAudio audio (processor, musicLikeNoise);
    pumpMessagesFor (0.5); // first paint and settling

    measureMessageLoopCpu (state, 3.0);
    state.counters["blocks"] = static_cast<double> (processor.getProcessedBlockCount());
    editor->removeFromDesktop();
}

} // namespace

int main (int argc, char** argv)
{
    return slvx4820::bench::runGuiBenchmarks (argc, argv);
}

BENCHMARK (MessageThreadWithAudio)
    ->ArgNames ({ "scale", "analyzer" })
    ->ArgsProduct ({ { 100, 200 }, { 1, 0 } })
    ->Unit (benchmark::kMillisecond)
    ->Iterations (2);
