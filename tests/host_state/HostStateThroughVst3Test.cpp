#include "host/HostedSelvaneTest.h"

#include <random>

namespace
{

using slvx4820::test::HostedSelvaneTest;

/** Every parameter a host sees, with the value and text it shows. */
struct HostedValues
{
    std::vector<float> values;
    juce::StringArray texts;
    juce::StringArray names;

    static HostedValues of (juce::AudioPluginInstance& plugin)
    {
        HostedValues result;

        for (auto* parameter : plugin.getParameters())
        {
            result.values.push_back (parameter->getValue());
            result.texts.add (parameter->getCurrentValueAsText());
            result.names.add (parameter->getName (64));
        }

        return result;
    }
};

class HostStateThroughVst3 : public HostedSelvaneTest
{
protected:
    // Moves the plug-in's own 51 parameters (not the client's program parameter, which would
    // load a preset) to random positions, as host automation would.
    void randomiseSound (unsigned seed)
    {
        std::mt19937 random (seed);
        std::uniform_real_distribution<float> position (0.0f, 1.0f);

        for (auto* parameter : plugin().getParameters())
        {
            if (parameter == plugin().getBypassParameter() || isProgramParameter (*parameter))
                continue;

            parameter->setValueNotifyingHost (position (random));
        }
    }

    static bool isProgramParameter (juce::AudioProcessorParameter& parameter)
    {
        return parameter.getName (64) == "Program" || parameter.getName (64) == "Factory Presets";
    }

    void renderABlock()
    {
        juce::AudioBuffer<float> input (plugin().getTotalNumInputChannels(), 1024);
        input.clear();
        render (input);
    }

    juce::MemoryBlock saveState()
    {
        juce::MemoryBlock state;
        plugin().getStateInformation (state);
        return state;
    }

    void restoreState (const juce::MemoryBlock& state)
    {
        plugin().setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    }

    // The host keeps the raw positions it sent until the plug-in reports its own (snapped)
    // values, which it does after a state restore. Going through one save and restore makes the
    // host's view the plug-in's, so that later comparisons compare what the plug-in holds.
    HostedValues settledValues()
    {
        renderABlock();
        restoreState (saveState());
        return HostedValues::of (plugin());
    }
};

TEST_F (HostStateThroughVst3, AFreshInstanceRestoresEveryParameterAndTheHostBypass)
{
    auto* bypass = plugin().getBypassParameter();
    ASSERT_NE (bypass, nullptr) << "the VST3 client adds its own bypass parameter";

    randomiseSound (11);
    bypass->setValueNotifyingHost (1.0f);
    renderABlock();

    const auto state = saveState();
    ASSERT_GT (state.getSize(), 0u);

    // What the host shows once the plug-in has reported its own values; restoring its own
    // state in place changes nothing that a save would write.
    const auto saved = settledValues();
    ASSERT_EQ (saveState(), state);

    reloadInstance();
    ASSERT_EQ (plugin().getBypassParameter()->getValue(), 0.0f) << "a fresh instance starts unbypassed";
    ASSERT_NE (HostedValues::of (plugin()).values, saved.values);

    restoreState (state);
    renderABlock();

    const auto restored = HostedValues::of (plugin());
    ASSERT_EQ (restored.values.size(), saved.values.size());

    for (size_t i = 0; i < saved.values.size(); ++i)
    {
        const auto index = static_cast<int> (i);
        EXPECT_EQ (restored.values[i], saved.values[i]) << saved.names[index];
        EXPECT_EQ (restored.texts[index], saved.texts[index]) << saved.names[index];
    }

    EXPECT_EQ (plugin().getBypassParameter()->getValue(), 1.0f);

    // Saving again gives the same state: nothing drifts through a save and a restore.
    EXPECT_EQ (saveState(), state);
}

TEST_F (HostStateThroughVst3, ForeignStateLeavesTheInstanceAsItWas)
{
    randomiseSound (12);
    const auto before = settledValues();

    // The host's own wrapper is intact, but the plug-in's part of it is not a state of ours.
    const auto state = saveState();
    auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), static_cast<int> (state.getSize()));
    ASSERT_NE (xml, nullptr);
    auto* component = xml->getChildByName ("IComponent");
    ASSERT_NE (component, nullptr);

    const char junk[] = "VC2!\xff\xff\xff\x7fnot a state at all";
    component->deleteAllTextElements();
    component->addTextElement (juce::MemoryBlock (junk, sizeof (junk)).toBase64Encoding());

    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (*xml, foreign);
    restoreState (foreign);

    const auto after = HostedValues::of (plugin());
    EXPECT_EQ (after.values, before.values);
    EXPECT_EQ (after.texts, before.texts);
}

} // namespace
