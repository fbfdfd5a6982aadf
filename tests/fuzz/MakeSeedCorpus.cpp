// Writes the seed corpora of the fuzz targets from the processor itself:
//   selvane_fuzz_seed_corpus <tests/fuzz/corpus>
// Run again only when a format changes; the files it writes are committed.

#include "fuzz/FuzzSupport.h"

#include "plugin/UserPresetFiles.h"

#ifdef SELVANE_FUZZ_VST3_MODULE_DIR
 #include "tools/hosting/HostedBundle.h"
#endif

#include <cstdio>
#include <cstdlib>

namespace
{

using namespace selvane::fuzz;

void setPlain (SLVX4820AudioProcessor& processor, const char* id, float plain)
{
    auto* parameter = processor.getValueTreeState().getParameter (id);
    check (parameter != nullptr, id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
}

void write (const juce::File& file, const void* data, size_t size)
{
    check (file.getParentDirectory().createDirectory().wasOk() && file.replaceWithData (data, size), "seed written");
    std::printf ("%s (%d bytes)\n", file.getFullPathName().toRawUTF8(), (int) size);
}

/** Writes a host state blob and, for the state target's text form, the XML inside it. */
void writeBlobAndText (const juce::File& folder, const juce::String& name, const juce::MemoryBlock& blob)
{
    write (folder.getChildFile (name + ".bin"), blob.getData(), blob.getSize());

    const auto textLength = juce::ByteOrder::littleEndianInt (static_cast<const char*> (blob.getData()) + 4);
    write (folder.getChildFile (name + ".xml"), static_cast<const char*> (blob.getData()) + 8, textLength);
}

/** A session with a modified factory preset on A, another preset on B and a larger editor. */
juce::MemoryBlock sessionState()
{
    auto processor = makeProcessor();
    processor->loadFactoryPreset (3);
    setPlain (*processor, "comp.thresholdDb", -24.5f);
    setPlain (*processor, "eq.body.frequency", 820.0f);
    processor->toggleAB();
    processor->loadFactoryPreset (12);
    setPlain (*processor, "output.trimDb", -3.0f);
    processor->toggleAB();
    processor->setUiScalePercent (150);
    return stateOf (*processor);
}

/** A session whose current preset is a user preset. */
juce::MemoryBlock userPresetState()
{
    auto processor = makeProcessor();
    setPlain (*processor, "gate.bypass", 0.0f);
    setPlain (*processor, "sat.driveDb", 9.0f);
    juce::String error;
    check (processor->saveUserPreset ("Lead Vox", error), "user preset saved");
    return stateOf (*processor);
}

/** An older state: a bare parameter tree with EQ frequencies stored as indices and no
    "comp.preEq". */
juce::MemoryBlock legacyParameterState()
{
    auto processor = makeProcessor();
    setPlain (*processor, "comp.mode", 0.0f);
    setPlain (*processor, "eq.air.amountDb", 4.5f);

    auto tree = processor->getValueTreeState().copyState();
    tree.removeChild (tree.getChildWithProperty ("id", "comp.preEq"), nullptr);
    tree.getChildWithProperty ("id", "eq.body.frequency").setProperty ("value", 1, nullptr);
    tree.getChildWithProperty ("id", "eq.focus.frequency").setProperty ("value", 2, nullptr);

    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (*tree.createXml(), blob);
    return blob;
}

void writeUserPresets (const juce::File& folder)
{
    auto processor = makeProcessor();
    setPlain (*processor, "comp.bypass", 0.0f);
    setPlain (*processor, "comp.fet.ratio", 8.0f);
    setPlain (*processor, "eq.mode", 1.0f);
    setPlain (*processor, "input.hpfHz", 80.0f);

    juce::String error;
    check (processor->saveUserPreset ("Drum Bus", error), "user preset saved");
    const auto saved = slvx4820::userPresetFolder().getChildFile ("Drum Bus.slvx4820preset");
    check (folder.createDirectory().wasOk() && saved.copyFileTo (folder.getChildFile ("valid.slvx4820preset")), "preset seed copied");

    // A first-version preset: schema 1, EQ indices, no "comp.preEq".
    auto xml = juce::parseXML (saved);
    xml->setAttribute ("schemaVersion", 1);
    auto* parameters = xml->getChildByName ("PARAMETERS");
    parameters->removeChildElement (parameters->getChildByAttribute ("id", "comp.preEq"), true);
    parameters->getChildByAttribute ("id", "eq.air.frequency")->setAttribute ("value", 0);
    check (xml->writeTo (folder.getChildFile ("legacy.slvx4820preset")), "legacy preset seed written");
}

void writeParameterTexts (const juce::File& folder)
{
    auto processor = makeProcessor();
    juce::StringArray texts { "nan", "-inf", "1e40", "-0", "  12,5 kHz ", "OFF", "On", "yes", "EXPAND", "-18dB/oct" };

    // One shown text of every kind of parameter.
    for (auto* parameter : processor->getParameters())
        texts.addIfNotAlreadyThere (parameter->getText (0.37f, 0));

    for (int i = 0; i < texts.size(); ++i)
    {
        const auto utf8 = texts[i].toStdString();
        write (folder.getChildFile ("text_" + juce::String (i).paddedLeft ('0', 3)), utf8.data(), utf8.size());
    }
}

#ifdef SELVANE_FUZZ_VST3_MODULE_DIR
/** The component state the hosted instance saves: the IComponent part of JUCE's host wrapping. */
juce::MemoryBlock componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock hostState;
    plugin.getStateInformation (hostState);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    check (xml != nullptr && xml->getChildByName ("IComponent") != nullptr, "the host saves a component state");

    juce::MemoryBlock component;
    check (component.fromBase64Encoding (xml->getChildByName ("IComponent")->getAllSubText()), "the component state decodes");
    return component;
}

/** Component states as the VST3 client writes them (the processor's state and the client's
    trailer): a fresh instance's, and a session's with the host bypass on. */
void writeComponentStates (const juce::File& folder)
{
    const auto bundleFolder = juce::File (SELVANE_FUZZ_VST3_MODULE_DIR).getParentDirectory().getParentDirectory();
    juce::String error;
    auto bundle = slvx4820::hosting::HostedBundle::load (bundleFolder, error);
    check (bundle != nullptr, "the built plug-in loads");
    auto& plugin = bundle->getInstance();

    const auto fresh = componentStateOf (plugin);
    write (folder.getChildFile ("fresh"), fresh.getData(), fresh.getSize());

    const auto session = sessionState();
    juce::XmlElement hostState ("VST3PluginState");
    hostState.createNewChildElement ("IComponent")->addTextElement (session.toBase64Encoding());
    juce::MemoryBlock hostBlob;
    juce::AudioProcessor::copyXmlToBinary (hostState, hostBlob);
    plugin.setStateInformation (hostBlob.getData(), (int) hostBlob.getSize());
    plugin.getBypassParameter()->setValueNotifyingHost (1.0f);

    const auto bypassed = componentStateOf (plugin);
    write (folder.getChildFile ("session_bypassed"), bypassed.getData(), bypassed.getSize());
}
#endif

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }

    initialiseJuce();

    // User presets are written into a throw-away home folder.
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slvx4820-seed-home-", {}, false);
    home.createDirectory();
    ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);

    const juce::File corpus (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    writeBlobAndText (corpus.getChildFile ("state"), "session", sessionState());
    writeBlobAndText (corpus.getChildFile ("state"), "user_preset", userPresetState());
    writeBlobAndText (corpus.getChildFile ("state"), "legacy_parameters", legacyParameterState());
    writeUserPresets (corpus.getChildFile ("user_preset"));
    writeParameterTexts (corpus.getChildFile ("parameter_text"));
#ifdef SELVANE_FUZZ_VST3_MODULE_DIR
    writeComponentStates (corpus.getChildFile ("vst3_state"));
#endif

    home.deleteRecursively();
    return 0;
}
