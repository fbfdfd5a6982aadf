// The EQ analyzer's costs on the message thread: one curve rebuild as a drag step or host
// automation causes it (compare on: three characters), one 30 Hz tick that takes a full queue of
// frames and paints the expanded analyzer at 200 % (and 100 %), and the message thread's CPU
// while the whole editor shows the open EQ workspace and audio plays in real time. Run under a display
// (xvfb-run -a build/release/bench/selvane_bench_analyzer).
#include "bench/GuiBenchSupport.h"
#include "ui/analyzer/EqAnalyzer.h"
#include "ui/analyzer/EqCurveMaths.h"

#include <cmath>
#include <memory>

namespace slvx4820::ui
{
/** This program's window into the analyzer: its timer step. */
struct EqAnalyzerInspector
{
    static void tick (EqAnalyzer& analyzer) { analyzer.timerCallback(); }
    static bool capturing (const EqAnalyzer& analyzer) { return analyzer.capturing; }
};
} // namespace slvx4820::ui

namespace
{
using namespace slvx4820::bench;
using slvx4820::ui::EqAnalyzer;

/** An expanded analyzer of its workspace size in a window of its own, fed by a processor. */
struct AnalyzerRig
{
    AnalyzerRig()
    {
        processor.prepareToPlay (48000.0, 512);
        analyzer = std::make_unique<EqAnalyzer> (processor);
        analyzer->setExpanded (true);
        analyzer->setBounds (0, 0, 1032, 370);
        host.setSize (1032, 370);
        host.addAndMakeVisible (*analyzer);
        host.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        host.setVisible (true);

        setPlain ("eq.foundation.amountDb", 4.0f);
        setPlain ("eq.body.amountDb", -5.0f);
        setPlain ("eq.focus.amountDb", 7.5f);
        setPlain ("input.hpfHz", 60.0f);
        analyzer->compareCurves = true;
        analyzer->responsesDirty = true;
        analyzer->rebuildResponses();

        // Start with a spectrum worth drawing, whichever benchmark runs first.
        for (int i = 0; i < 8; ++i)
        {
            fillQueue();
            slvx4820::ui::EqAnalyzerInspector::tick (*analyzer);
        }
    }

    ~AnalyzerRig()
    {
        analyzer.reset();
        host.removeFromDesktop();
    }

    void setPlain (const char* id, float value)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    /** Noise with a few tones until the queue is full (four frames wait at most). */
    void fillQueue()
    {
        juce::MidiBuffer midi;

        for (int block = 0; block < 20; ++block)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                const auto t = (float) (clock++) / 48000.0f;
                const auto s = 0.2f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t)
                             + 0.05f * (random.nextFloat() * 2.0f - 1.0f);
                buffer.setSample (0, i, s);
                buffer.setSample (1, i, s);
            }

            processor.processBlock (buffer, midi);
        }
    }

    SLVX4820AudioProcessor processor;
    juce::Component host;
    std::unique_ptr<EqAnalyzer> analyzer;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::Random random { 3 };
    int64_t clock = 0;
};

// Made on first use, gone before JUCE shuts down.
std::unique_ptr<AnalyzerRig> sharedRig;

AnalyzerRig& rig()
{
    if (sharedRig == nullptr)
        sharedRig = std::make_unique<AnalyzerRig>();

    return *sharedRig;
}

//==============================================================================
void curveMathsWithCompare (benchmark::State& state)
{
    slvx4820::ui::CurveSettings settings;
    settings.eq.bands[1].amountDb = -5.0f;
    settings.eq.bands[2].amountDb = 7.5f;
    settings.hpfHz = 60.0f;
    settings.compare = true;
    slvx4820::ui::ResponseCurves curves {};
    int step = 0;

    for (auto _ : state)
    {
        // A different gain every time, as during a drag, so no design is reused.
        settings.eq.bands[0].amountDb = (float) (step++ % 200) * 0.05f;
        benchmark::DoNotOptimize (slvx4820::ui::computeResponseCurves (settings, curves));
    }
}
BENCHMARK (curveMathsWithCompare)->Unit (benchmark::kMicrosecond);

void analyzerCurveRebuildWithCompare (benchmark::State& state)
{
    auto& r = rig();
    auto* gain = r.processor.getValueTreeState().getParameter ("eq.foundation.amountDb");
    int step = 0;

    for (auto _ : state)
    {
        // One drag step's worth: a parameter moves, the analyzer re-reads and rebuilds curves
        // and paths.
        gain->setValueNotifyingHost (gain->convertTo0to1 ((float) (step++ % 200) * 0.05f));
        benchmark::DoNotOptimize (r.analyzer->updateParameters());
    }
}
BENCHMARK (analyzerCurveRebuildWithCompare)->Unit (benchmark::kMicrosecond);

/** One 30 Hz tick with a full queue (the producer's queue holds four frames at most, so the
    five-frame limit is never reached) and the repaint it causes, at the scale in percent. */
void analyzerTickWithFramesAndPaint (benchmark::State& state)
{
    auto& r = rig();
    const auto scale = (float) state.range (0) / 100.0f;

    if (! slvx4820::ui::EqAnalyzerInspector::capturing (*r.analyzer))
    {
        state.SkipWithError ("the analyzer is not showing (no display?)");
        return;
    }

    for (auto _ : state)
    {
        state.PauseTiming();
        r.fillQueue();
        state.ResumeTiming();

        slvx4820::ui::EqAnalyzerInspector::tick (*r.analyzer);
        auto image = r.analyzer->createComponentSnapshot (r.analyzer->getLocalBounds(), true, scale);
        benchmark::DoNotOptimize (image.getPixelAt (100, 100));
    }
}
BENCHMARK (analyzerTickWithFramesAndPaint)->Arg (200)->Arg (100)->Unit (benchmark::kMillisecond);

// The two halves of the tick above, to see where the time goes.
void analyzerTickWithFramesOnly (benchmark::State& state)
{
    auto& r = rig();

    for (auto _ : state)
    {
        state.PauseTiming();
        r.fillQueue();
        state.ResumeTiming();

        slvx4820::ui::EqAnalyzerInspector::tick (*r.analyzer);
    }
}
BENCHMARK (analyzerTickWithFramesOnly)->Unit (benchmark::kMillisecond);

/** Painting alone into an RGB image, as a Linux window's backing store at depth 24 is. */
void analyzerPaint (benchmark::State& state)
{
    auto& r = rig();
    const auto scale = (float) state.range (0) / 100.0f;
    juce::Image image (juce::Image::RGB, juce::roundToInt (1032 * scale), juce::roundToInt (370 * scale), true,
                       juce::SoftwareImageType());

    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        r.analyzer->paintEntireComponent (g, true);
    }
}
BENCHMARK (analyzerPaint)->Arg (200)->Arg (100)->Unit (benchmark::kMillisecond);
//==============================================================================
EqAnalyzer* findAnalyzer (juce::Component& root)
{
    if (auto* analyzer = dynamic_cast<EqAnalyzer*> (&root))
        return analyzer;

    for (auto* child : root.getChildren())
        if (auto* found = findAnalyzer (*child))
            return found;

    return nullptr;
}

/** The editor on screen with the EQ workspace open (compare on) while another thread plays
    tones and noise through the processor in real time; "cpu%" is the message thread's CPU time
    per second of wall time. */
void openWorkspaceMessageThreadCpu (benchmark::State& state)
{
    SLVX4820AudioProcessor processor;
    processor.setUiScalePercent ((int) state.range (0));
    processor.prepareToPlay (48000.0, 512);

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    editor->addToDesktop (0);
    editor->setVisible (true);

    auto* analyzer = findAnalyzer (*editor);

    if (analyzer == nullptr || ! analyzer->onClick)
    {
        state.SkipWithError ("no EQ analyzer that opens the workspace");
        editor->removeFromDesktop();
        return;
    }

    analyzer->onClick();
    analyzer->compareCurves = true;
    analyzer->responsesDirty = true;
    analyzer->rebuildResponses();

    RealTimeAudio audio (processor, [random = juce::Random (5)] (juce::AudioBuffer<float>& buffer, double startSeconds) mutable
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const auto t = (float) (startSeconds + i / RealTimeAudio::sampleRate);
            const auto s = 0.2f * std::sin (juce::MathConstants<float>::twoPi * 110.0f * t)
                         + 0.1f * (random.nextFloat() * 2.0f - 1.0f);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }
    });

    pumpMessagesFor (0.5);
    measureMessageLoopCpu (state, 3.0);
    editor->removeFromDesktop();
}
BENCHMARK (openWorkspaceMessageThreadCpu)->ArgName ("scale")->Arg (100)->Arg (200)->Unit (benchmark::kMillisecond)->Iterations (1);

} // namespace

int main (int argc, char** argv)
{
    return slvx4820::bench::runGuiBenchmarks (argc, argv, [] { sharedRig.reset(); });
}
