/*
 * Opens and closes the plug-in's editor in a host window, first with audio idle and then while a
 * second thread processes blocks and moves parameters, and checks the editor's size each time.
 * Both window tests go through openAndClose, which builds the editor, pumps messages until it has
 * its full size, and tears down the window before the editor. The threaded test shares three
 * atomics with its audio thread, which must be joined before the plug-in's resources are released.
 * The last test opens no editor: it reads the built module from disk and counts PNG signatures in
 * its bytes.
 */
#include "gui_support/GuiTestSupport.h"
#include "tools/hosting/HostWindow.h"
#include "host/HostedSelvaneTest.h"

#include <atomic>
#include <thread>

namespace
{

namespace gui = slvx4820::test::gui;
using slvx4820::test::HostedSelvaneTest;

// Shared by both window tests, and also the least number of blocks the audio thread has to exceed.
constexpr int openCloseRounds = 20;

using slvx4820::hosting::HostWindow;

class EditorHost : public HostedSelvaneTest
{
protected:
    /** Opens the plug-in's editor in a host window, waits until the plug-in has sized the view
        to its panel, closes it again. Returns the size the view had. */
    juce::Rectangle<int> openAndClose()
    {
        // The caller owns the returned editor. A null one gives an empty rectangle, which fails
        // the size comparison in the tests.
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin().createEditorIfNeeded());
        if (editor == nullptr)
            return {};

        juce::Rectangle<int> shownSize;
        {
            // The window holds a reference to the editor, so this inner scope makes it go away
            // before the editor is deleted. The 400 x 300 passed in differs from the expected
            // size, so reaching 1584 x 840 takes a resize.
            HostWindow window (*editor, { 0, 0, 400, 300 });
            // A timeout is not reported here: the size read below is then wrong and the caller's
            // comparison fails.
            gui::pumpUntil ([&] { return editor->getWidth() == 1584 && editor->getHeight() == 840; }, 3000);
            gui::pumpMessages (30);
            shownSize = editor->getLocalBounds();
        }

        editor.reset();
        gui::pumpMessages (10);
        return shownSize;
    }
};

//==============================================================================
TEST_F (EditorHost, PluginOffersItsOwnEditor)
{
    EXPECT_TRUE (plugin().hasEditor());
}

TEST_F (EditorHost, OpensAndClosesTheEditorTwentyTimes)
{
    for (int round = 0; round < openCloseRounds; ++round)
    {
        const auto shown = openAndClose();
        ASSERT_EQ (shown, juce::Rectangle<int> (0, 0, 1584, 840)) << "round " << round;
        EXPECT_EQ (plugin().getActiveEditor(), nullptr);
    }
}

TEST_F (EditorHost, OpensAndClosesWhileAudioRunsAndParametersAreAutomated)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 256;
    plugin().prepareToPlay (sampleRate, blockSize);

    // A few parameters the automation moves; the plug-in's own IDs map to the client's numbers.
    std::vector<juce::AudioProcessorParameter*> automated;
    for (const auto* id : { "input.trimDb", "comp.thresholdDb", "eq.air.amountDb", "gate.bypass", "sat.driveDb", "comp.mode" })
        if (auto* parameter = hostedParameter (id))
            automated.push_back (parameter);
    // An unknown ID is skipped above, so the count is what reveals it. Returning early is fine
    // here because the audio thread has not started.
    ASSERT_EQ (automated.size(), 6u);

    std::atomic<bool> running { true };
    std::atomic<int> blocksProcessed { 0 };
    std::atomic<bool> allFinite { true };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (plugin().getTotalNumInputChannels(), blockSize);
        juce::MidiBuffer midi;
        int block = 0;

        while (running.load())
        {
            // The input is written afresh for each block because processing overwrites the buffer
            // in place. The sine's phase carries on across blocks: block 1 starts at sample 256.
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    buffer.setSample (channel, i, 0.3f * std::sin (0.03f * static_cast<float> (block * blockSize + i)));

            // Automation: a slow sweep over every automated parameter.
            const auto position = static_cast<float> (block % 200) / 199.0f;
            // Position is 0 at block 0, 1 at block 199, and jumps back to 0 at block 200.
            for (auto* parameter : automated)
                parameter->setValue (position);

            plugin().processBlock (buffer, midi);

            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    if (! std::isfinite (buffer.getSample (channel, i)))
                        allFinite = false;

            ++block;
            blocksProcessed = block;
        }
    });

    for (int round = 0; round < openCloseRounds; ++round)
    {
        // The size check that follows must not end the test early, since destroying a joinable
        // thread terminates the program.
        const auto shown = openAndClose();
        EXPECT_EQ (shown, juce::Rectangle<int> (0, 0, 1584, 840)) << "round " << round;
    }

    // The join has to come before releaseResources, or a block could still be in progress during
    // the release.
    running = false;
    audio.join();
    plugin().releaseResources();

    EXPECT_GT (blocksProcessed.load(), openCloseRounds);
    EXPECT_TRUE (allFinite.load());
}

//==============================================================================
TEST (EditorBundle, ModuleEmbedsTheEditorArtAndStaysUnderSixtyMegabytes)
{
   #ifdef SELVANE_TEST_VST3_MODULE_DIR
    juce::Array<juce::File> modules;
    juce::File (SELVANE_TEST_VST3_MODULE_DIR).findChildFiles (modules, juce::File::findFiles, false, "*.so");
    ASSERT_EQ (modules.size(), 1);

    const auto& module = modules.getReference (0);
   #ifndef SELVANE_SANITIZED_BUILD
    // The limit is for the plug-in as shipped; instrumented builds are half as large again.
    EXPECT_LT (module.getSize(), juce::int64 (60) * 1024 * 1024);
   #endif

    juce::MemoryBlock bytes;
    ASSERT_TRUE (module.loadFileAsData (bytes));

    // Every one of the 81 editor images is a PNG stream inside the module.
    const char signature[] = { '\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n' };
    const auto* begin = static_cast<const char*> (bytes.getData());
    const auto* end = begin + bytes.getSize();
    int images = 0;

    // The search resumes one byte after each hit, so the same signature is not counted twice.
    for (auto* found = std::search (begin, end, std::begin (signature), std::end (signature)); found != end;
         found = std::search (found + 1, end, std::begin (signature), std::end (signature)))
        ++images;

    EXPECT_GE (images, 81);
   #else
    GTEST_SKIP() << "the plug-in is not built";
   #endif
}

} // namespace
