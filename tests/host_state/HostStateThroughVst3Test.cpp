#include "host_state/HostStateFixture.h"

namespace
{

using slvx4820::test::HostStateFixture;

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

class HostStateThroughVst3 : public HostStateFixture
{
protected:
    void renderABlock()
    {
        juce::AudioBuffer<float> input (plugin().getTotalNumInputChannels(), 1024);
        input.clear();
        render (input);
    }

    // What the host shows, with texts and names, once the plug-in has reported its own values
    // (see HostStateFixture::settledValues).
    HostedValues settledHostedValues()
    {
        renderABlock();
        settledValues();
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
    const auto saved = settledHostedValues();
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
    const auto before = settledHostedValues();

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
