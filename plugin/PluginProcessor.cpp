#include "plugin/PluginProcessor.h"

#include "plugin/Parameters.h"

//==============================================================================
SLVX4820AudioProcessor::SLVX4820AudioProcessor()
    : juce::AudioProcessor (makeBuses()),
      revealDirectoryHandler ([] (const juce::File folder) { folder.revealToUser(); }),
      apvts (*this, &undoManager, "PARAMETERS", slvx4820::createParameterLayout())
{
    // JUCE builds the first tree with its children sorted by ID. Every saved state, snapshot
    // and preset lists the parameters in host order, so a fresh instance starts that way too:
    // otherwise saving and restoring an untouched instance would change its saved state.
    apvts.replaceState (sanitiseParameterState ({}));

    initialiseInstance();

    snapshotA.state = apvts.copyState();
    snapshotB.state = apvts.copyState();
}

SLVX4820AudioProcessor::~SLVX4820AudioProcessor()
{
    cancelPendingUpdate();
    pendingFactoryPreset = -1;

    for (const auto& id : presetListenerIds)
        apvts.removeParameterListener (id, this);

    presetListenerIds.clear();
}

void SLVX4820AudioProcessor::initialiseInstance()
{
    // The shared bank exists before any host call can ask for a program name.
    slvx4820::factoryPresets();

    registerPresetParameterListeners();
    chainParameters = slvx4820::ChainParameterReferences::lookUp (apvts);

    // Hosts read the latency before they prepare: report the 48 kHz figure from the start.
    compressorRack.prepare (48000.0, 1, 2);
    toneSaturation.prepare (48000.0, 1, 2);
    setLatencySamples (std::max (0, compressorRack.getLatencySamples() + toneSaturation.getLatencySamples()));
}

void SLVX4820AudioProcessor::registerPresetParameterListeners()
{
    // Every parameter but "global.bypass" marks the current preset as modified.
    for (auto* parameter : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

        if (ranged == nullptr || ranged->getParameterID() == "global.bypass")
            continue;

        presetListenerIds.push_back (ranged->getParameterID());
        apvts.addParameterListener (ranged->getParameterID(), this);
    }
}

//==============================================================================
juce::AudioProcessor::BusesProperties SLVX4820AudioProcessor::makeBuses()
{
    return BusesProperties()
        .withInput ("Input", juce::AudioChannelSet::stereo(), true)
        .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
        .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false);
}

bool SLVX4820AudioProcessor::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto mainInput = layout.getMainInputChannelSet();
    const auto mainOutput = layout.getMainOutputChannelSet();

    if (mainInput != mainOutput)
        return false;

    const auto isMonoOrStereo = [] (const juce::AudioChannelSet& set)
    {
        return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
    };

    if (! isMonoOrStereo (mainOutput))
        return false;

    if (layout.inputBuses.size() > 1)
    {
        const auto& sidechain = layout.inputBuses.getReference (1);

        if (sidechain.size() > 0 && ! isMonoOrStereo (sidechain))
            return false;
    }

    return true;
}

bool SLVX4820AudioProcessor::hasExternalSidechainBus() const
{
    if (getBusCount (true) < 2)
        return false;

    const auto* bus = getBus (true, 1);
    return bus != nullptr && bus->getCurrentLayout().size() > 0;
}

//==============================================================================
const juce::String SLVX4820AudioProcessor::getName() const { return "SELVANE"; }
double SLVX4820AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool SLVX4820AudioProcessor::acceptsMidi() const { return false; }
bool SLVX4820AudioProcessor::producesMidi() const { return false; }
bool SLVX4820AudioProcessor::isMidiEffect() const { return false; }
// createEditor and hasEditor live with the editor (ui/PluginEditor.cpp), so that this folder
// never includes the editor's headers.

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new SLVX4820AudioProcessor();
}
