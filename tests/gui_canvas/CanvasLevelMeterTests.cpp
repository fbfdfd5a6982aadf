// The panel's level bars, clip lamps and gain-reduction step lamps as the meter tick drives them
// from the running processor: each bar follows its own channel, the output bars follow the signal
// after compression and the output trim, the input bars ignore the output trim, and the step lamps
// follow the compressor's reduction while it is on.

#include "chain/ChannelMeterCase.h"
#include "gui_canvas/CanvasTestSupport.h"
#include "gui_widgets/LevelBarsProbe.h"
#include "ui/style/Palette.h"

#include <algorithm>
#include <cmath>

namespace
{

using selvane::test::ChannelMeterCase;
using selvane::test::gainOfDecibels;
using slvx4820::test::OpenEditor;
namespace gui = slvx4820::test::gui;
namespace probe = slvx4820::test::levelbars;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
constexpr int blocks = 16;

/** A linear peak as the bars show it: dB above 0.000001, else the -120 dB floor. */
float shownDb (float peak) { return peak > 0.000001f ? 20.0f * std::log10 (peak) : -120.0f; }

/** The clip lamp's centre is a saturated red when lit and a dull dark rim otherwise. */
bool lampLooksLit (slvx4820::ui::ClipLamp& lamp)
{
    const auto picture = gui::renderComponent (lamp);
    const auto centre = picture.getPixelAt (picture.getWidth() / 2, picture.getHeight() / 2);
    return centre.getRed() > 150 && centre.getRed() > centre.getGreen() + 60;
}

/** A processor with its editor open, prepared at 48 kHz and fed a stereo 1 kHz sine. */
struct RunningEditor
{
    RunningEditor() { open.processor.setRateAndBufferSizeDetails (sampleRate, blockSize); }

    void set (const char* id, float plainValue)
    {
        auto& p = open.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plainValue));
    }

    /** Plays `blocks` blocks of the sine (samples reach exactly +-amplitude at 48 kHz) and
        returns each output channel's peak. */
    std::array<float, 2> play (const std::array<float, 2>& amplitudes)
    {
        open.processor.prepareToPlay (sampleRate, blockSize);
        std::array<float, 2> outputPeaks {};
        juce::MidiBuffer midi;

        for (int b = 0; b < blocks; ++b)
        {
            juce::AudioBuffer<float> block (2, blockSize);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < blockSize; ++i)
                    block.setSample (ch, i, amplitudes[(size_t) ch] * (float) std::sin (juce::MathConstants<double>::twoPi * 1000.0 * (b * blockSize + i) / sampleRate));

            open.processor.processBlock (block, midi);

            for (int ch = 0; ch < 2; ++ch)
                outputPeaks[(size_t) ch] = std::max (outputPeaks[(size_t) ch], block.getMagnitude (ch, 0, blockSize));
        }

        return outputPeaks;
    }

    OpenEditor open;
};

//==============================================================================
class PanelMeters : public ::testing::TestWithParam<ChannelMeterCase>
{
};

TEST_P (PanelMeters, EachBarAndClipLampFollowsItsOwnSignal)
{
    const auto& c = GetParam();
    RunningEditor running;
    auto inspector = running.open.inspect();

    applyChannelMeterCase (c, [&running] (const char* id, float value) { running.set (id, value); });

    const float amplitudes[] { c.leftAmplitude, c.rightAmplitude };
    const auto outputPeaks = running.play ({ c.leftAmplitude, c.rightAmplitude });

    inspector.tick();

    // Input bars: the sine's peak after the input trim. Output bars: what left the plug-in.
    const std::array<float, 2> inputPeaks { c.leftAmplitude * gainOfDecibels (c.inputTrimDb), c.rightAmplitude * gainOfDecibels (c.inputTrimDb) };
    const std::array<float, 4> expectedDb { shownDb (inputPeaks[0]), shownDb (inputPeaks[1]),
                                            shownDb (outputPeaks[0]), shownDb (outputPeaks[1]) };

    const auto& shown = inspector.levelBars().getState().levelDb;

    for (size_t k = 0; k < 4; ++k)
        EXPECT_NEAR (shown[k], expectedDb[k], 1.0e-3f) << "column " << k;

    if (! c.compressing)
    {
        // Without the compressor both trims apply in full on the way out.
        for (int ch = 0; ch < 2; ++ch)
            if (amplitudes[ch] > 0.0f)
                EXPECT_NEAR (expectedDb[(size_t) ch + 2], shownDb (amplitudes[ch]) + c.inputTrimDb + c.outputTrimDb, 0.01f);
    }

    // On the first tick each hold marker sits inside the lit bar.
    gui::saveScreenshot (*running.open.editor, juce::String ("canvas_level_meters_") + c.name);
    slvx4820::ui::detail::LevelBars allLit;
    allLit.setBounds (inspector.levelBars().getLocalBounds());
    allLit.advance ({ 24.0f, 24.0f, 24.0f, 24.0f });
    probe::expectBarsShow (gui::renderComponent (inspector.levelBars()), expectedDb, expectedDb, gui::renderComponent (allLit));

    const bool inputClips = std::max (inputPeaks[0], inputPeaks[1]) >= 1.0f;
    const bool outputClips = std::max (outputPeaks[0], outputPeaks[1]) >= 1.0f;
    EXPECT_EQ (inspector.inputClipLamp().isLit(), inputClips);
    EXPECT_EQ (inspector.outputClipLamp().isLit(), outputClips);
    EXPECT_EQ (lampLooksLit (inspector.inputClipLamp()), inputClips);
    EXPECT_EQ (lampLooksLit (inspector.outputClipLamp()), outputClips);
}

INSTANTIATE_TEST_SUITE_P (
    Cases, PanelMeters,
    ::testing::Values (ChannelMeterCase { "left_only", 0.5f, 0.0f, 0.0f, 0.0f, false },
                       ChannelMeterCase { "right_only_output_trim_down", 0.0f, 0.5f, 0.0f, -12.0f, false },
                       ChannelMeterCase { "left_only_output_trim_up_clips_the_output", 0.5f, 0.0f, 0.0f, 9.0f, false },
                       ChannelMeterCase { "input_trim_up_clips_the_input_only", 0.6f, 0.15f, 6.0f, -12.0f, false },
                       ChannelMeterCase { "left_only_compressed_then_trimmed_up", 0.9f, 0.0f, 0.0f, 6.0f, true }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The three step lamps as the panel paints them, only the glow of lit lamps over its art:
    core discs 5 px wide at x 13.5, 31.5 and 49.5, y 9.5, amber for 1 and 3 dB, red for 6 dB. */
void expectStepLampsShow (slvx4820::ui::GrStepLamps& lamps, int lampsLit)
{
    const juce::Colour colours[] { slvx4820::ui::palette::lampAmber, slvx4820::ui::palette::lampAmber, slvx4820::ui::palette::clipRed };
    const auto glow = gui::renderComponent (lamps);

    for (int lamp = 0; lamp < 3; ++lamp)
    {
        const bool lit = lamp < lampsLit;
        EXPECT_EQ (lamps.isLampLit (lamp), lit) << "lamp " << lamp;

        const auto core = glow.getPixelAt (16 + 18 * lamp, 12);

        if (lit)
            EXPECT_EQ (core, colours[lamp].brighter (0.35f)) << "lamp " << lamp;
        else
            EXPECT_EQ (core.getAlpha(), 0) << "lamp " << lamp;
    }
}

TEST (PanelStepLamps, FollowTheCompressorsReductionWhileItIsOn)
{
    struct Row
    {
        float thresholdDb; // of a 4:1 FET compressor fed a -6 dBFS sine
        int lampsLit;      // how many of the 1, 3 and 6 dB lamps its steady reduction lights
    };

    const Row rows[] { { -16.0f, 3 }, { -8.0f, 0 }, { -10.0f, 1 }, { -12.0f, 2 }, { -16.0f, 3 } };

    RunningEditor running;
    auto inspector = running.open.inspect();
    running.set ("gate.bypass", 1.0f);
    running.set ("comp.mode", 0.0f);
    running.set ("comp.fet.ratio", 4.0f);

    for (const auto& row : rows)
    {
        SCOPED_TRACE ("threshold " + std::to_string (row.thresholdDb) + " dB");

        // Switching the compressor off puts every lamp out on the next tick, whatever the
        // processor still reports; so each row starts dark.
        running.set ("comp.bypass", 1.0f);
        inspector.tick();
        expectStepLampsShow (inspector.grStepLamps(), 0);

        running.set ("comp.bypass", 0.0f);
        running.set ("comp.thresholdDb", row.thresholdDb);
        running.play ({ 0.5f, 0.5f });

        const auto reductionDb = running.open.processor.getCompressorGainReductionDb();
        const std::array<float, 3> lampLevelsDb { 1.0f, 3.0f, 6.0f };
        const auto reached = std::count_if (lampLevelsDb.begin(), lampLevelsDb.end(), [&] (float level) { return reductionDb >= level; });
        ASSERT_EQ (reached, row.lampsLit) << "the row must reduce by " << reductionDb << " dB into its band";

        inspector.tick();
        expectStepLampsShow (inspector.grStepLamps(), row.lampsLit);
    }
}

} // namespace
