#include "plugin/PluginProcessor.h"

#include "dsp/NearlyEqual.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{

// Bank indices 0..28 ("Default" and the categorised presets) are the host's program list; the
// artist presets are reached through the editor only.
constexpr int numHostPrograms = 29;

constexpr uint64_t presetModifiedBit = 1;

// Every marked change adds this after setting the modified bit, so the word changes with each
// change and a load or switch can tell that something raced with it.
constexpr uint64_t presetChangeIncrement = 2;

bool isBankIndex (int index) noexcept
{
    return index >= 0 && index < static_cast<int> (slvx4820::factoryPresets().size());
}

/** True for two plain values a few float steps apart: what a value's trip through a
    continuous parameter's normalised form can change, and far less than any real edit. */
bool isRoundingDifference (float a, float b) noexcept
{
    constexpr auto maximumSteps = 4.0f;
    return std::abs (a - b) <= maximumSteps * std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

bool presetListsParameter (const slvx4820::FactoryPreset& preset, const juce::String& parameterId) noexcept
{
    for (const auto& entry : preset.values)
        if (parameterId == entry.parameterId)
            return true;

    return false;
}

} // namespace

//==============================================================================
SLVX4820AudioProcessor::PresetApplicationGuard::PresetApplicationGuard (SLVX4820AudioProcessor& processor,
                                                                       const char* parameterId) noexcept
    : owner (processor),
      lock (processor.stateLock),
      previousThread (processor.suppressedPresetListenerThread.load()),
      previousParameterId (processor.suppressedPresetParameterId.load())
{
    owner.suppressedPresetParameterId = parameterId;
    owner.suppressedPresetListenerThread = juce::Thread::getCurrentThreadId();
}

SLVX4820AudioProcessor::PresetApplicationGuard::~PresetApplicationGuard() noexcept
{
    owner.suppressedPresetListenerThread = previousThread;
    owner.suppressedPresetParameterId = previousParameterId;
}

//==============================================================================
bool SLVX4820AudioProcessor::canUndo() const
{
    const juce::ScopedLock sl (stateLock);
    return undoManager.canUndo();
}

bool SLVX4820AudioProcessor::canRedo() const
{
    const juce::ScopedLock sl (stateLock);
    return undoManager.canRedo();
}

juce::String SLVX4820AudioProcessor::getUndoDescription() const
{
    const juce::ScopedLock sl (stateLock);
    return undoManager.getUndoDescription();
}

juce::String SLVX4820AudioProcessor::getRedoDescription() const
{
    const juce::ScopedLock sl (stateLock);
    return undoManager.getRedoDescription();
}

void SLVX4820AudioProcessor::flushParameterValues()
{
    // Copying the state writes pending parameter values into the tree first; the copy itself
    // is not needed.
    [[maybe_unused]] const auto state = apvts.copyState();
}

void SLVX4820AudioProcessor::beginUndoTransaction (const juce::String& name)
{
    const juce::ScopedLock sl (stateLock);

    // Changes made since the previous transaction (automation included) belong to it, not to
    // the edit that starts now.
    flushParameterValues();
    undoManager.beginNewTransaction (name);
}

void SLVX4820AudioProcessor::setParametersAsGesture (const juce::String& name,
                                                     std::initializer_list<std::pair<const char*, float>> values)
{
    const juce::ScopedLock sl (stateLock);

    beginUndoTransaction (name);

    for (const auto& [parameterId, normalisedValue] : values)
    {
        auto* parameter = apvts.getParameter (parameterId);

        if (parameter == nullptr)
            continue;

        // No action and no host gesture for a value that would not change anything.
        if (slvx4820::dsp::nearlyEqual (normalisedValue, parameter->getValue()))
            continue;

        // Writing through the tree records the change in this transaction and reaches the
        // parameter and the host from there.
        parameter->beginChangeGesture();
        apvts.getParameterAsValue (parameterId) = parameter->convertFrom0to1 (normalisedValue);
        parameter->endChangeGesture();
    }
}

bool SLVX4820AudioProcessor::undo()
{
    const juce::ScopedLock sl (stateLock);

    // Complete the step first, so an edit whose values are not in the tree yet is undone too.
    flushParameterValues();

    if (! undoManager.undo())
        return false;

    adoptRoundedParameterValues();
    return true;
}

bool SLVX4820AudioProcessor::redo()
{
    const juce::ScopedLock sl (stateLock);

    flushParameterValues();

    if (! undoManager.redo())
        return false;

    adoptRoundedParameterValues();
    return true;
}

void SLVX4820AudioProcessor::adoptRoundedParameterValues()
{
    // Undo and redo write recorded plain values into the tree. A continuous parameter's trip
    // through its normalised form can move such a value by a bit, and the next flush would
    // record that bit as a fresh unnamed step, which throws the redo history away. Those bits
    // go into the tree unrecorded instead, so tree and parameters agree again. A real change
    // that lands meanwhile (automation) is far larger and is left for the flush to record.
    for (auto child : apvts.state)
    {
        const auto* live = apvts.getRawParameterValue (child.getProperty ("id").toString());

        if (live == nullptr)
            continue;

        const auto liveValue = live->load();
        const auto treeValue = static_cast<float> (child.getProperty ("value"));


        if (liveValue != treeValue && isRoundingDifference (liveValue, treeValue))
            child.setProperty ("value", liveValue, nullptr);
    }
}

//==============================================================================
int SLVX4820AudioProcessor::getNumPrograms()
{
    return numHostPrograms;
}

int SLVX4820AudioProcessor::getCurrentProgram()
{
    const auto index = currentFactoryPresetIndex.load (std::memory_order_relaxed);
    return index >= 0 && index < numHostPrograms ? index : 0;
}

void SLVX4820AudioProcessor::setCurrentProgram (int index)
{
    if (index < 0 || index >= numHostPrograms)
        return;

    // Hosts call this from any thread; the preset is applied on the message thread, and a
    // second request before then simply replaces the first.
    pendingFactoryPreset = index;
    triggerAsyncUpdate();
}

const juce::String SLVX4820AudioProcessor::getProgramName (int index)
{
    if (index < 0 || index >= numHostPrograms)
        return {};

    return slvx4820::factoryPresets()[static_cast<size_t> (index)].name;
}

void SLVX4820AudioProcessor::changeProgramName (int, const juce::String&)
{
    // Factory presets are read-only.
}

void SLVX4820AudioProcessor::handleAsyncUpdate()
{
    const auto requested = pendingFactoryPreset.exchange (-1);

    if (requested >= 0 && requested < numHostPrograms)
        applyFactoryPreset (requested);
}

//==============================================================================
const std::vector<slvx4820::FactoryPreset>& SLVX4820AudioProcessor::getFactoryPresets() const
{
    return slvx4820::factoryPresets();
}

bool SLVX4820AudioProcessor::loadFactoryPreset (int index)
{
    // The user's choice wins over a host program change that has not been applied yet.
    pendingFactoryPreset = -1;
    cancelPendingUpdate();

    return applyFactoryPreset (index);
}

bool SLVX4820AudioProcessor::isPresetProtectedParameter (const juce::String& parameterId) noexcept
{
    return parameterId == "input.trimDb" || parameterId == "output.trimDb" || parameterId == "global.bypass";
}

bool SLVX4820AudioProcessor::applyFactoryPreset (int index)
{
    const auto& bank = slvx4820::factoryPresets();

    if (! isBankIndex (index))
        return false;

    const auto& preset = bank[static_cast<size_t> (index)];

    const juce::ScopedLock sl (stateLock);
    const auto dirtyStateAtStart = presetDirtyState.load();

    beginUndoTransaction ("Load " + preset.name);

    // Every parameter the preset does not list returns to its default, so a preset always
    // sounds the same whatever was set before it.
    for (const auto& parameterId : presetListenerIds)
    {
        if (isPresetProtectedParameter (parameterId))
            continue;

        auto* parameter = apvts.getParameter (parameterId);

        if (parameter == nullptr)
            continue;

        auto normalised = parameter->getDefaultValue();

        for (const auto& entry : preset.values)
            if (parameterId == entry.parameterId)
                normalised = parameter->convertTo0to1 (entry.value);

        const PresetApplicationGuard guard (*this, parameterId.toRawUTF8());
        parameter->setValueNotifyingHost (normalised);
    }

    // The trims are the user's levels: only presets that carry their own levels set them.
    for (const auto& entry : preset.values)
    {
        const juce::String parameterId (entry.parameterId);

        if (parameterId != "input.trimDb" && parameterId != "output.trimDb")
            continue;

        if (auto* parameter = apvts.getParameter (parameterId))
        {
            const PresetApplicationGuard guard (*this, entry.parameterId);
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (entry.value));
        }
    }

    currentFactoryPresetIndex = index;
    currentUserPresetName.clear();

    // Also flushes the values just set into the "Load" transaction.
    auto state = apvts.copyState();

    settlePresetDirtyState (dirtyStateAtStart, false);

    auto& activeSlot = snapshotAActive.load() ? snapshotA : snapshotB;
    activeSlot.state = state;
    activeSlot.factoryPresetIndex = index;
    activeSlot.userPresetName.clear();
    activeSlot.dirty = isPresetModified();

    bumpPresetStateGeneration();
    return true;
}

//==============================================================================
bool SLVX4820AudioProcessor::isFactoryPresetDirty() const
{
    return isBankIndex (currentFactoryPresetIndex.load (std::memory_order_relaxed)) && isPresetModified();
}

bool SLVX4820AudioProcessor::isUserPresetDirty() const
{
    if (! isPresetModified())
        return false;

    const juce::ScopedLock sl (stateLock);
    return currentUserPresetName.isNotEmpty();
}

bool SLVX4820AudioProcessor::isPresetModified() const noexcept
{
    return (presetDirtyState.load() & presetModifiedBit) != 0;
}

void SLVX4820AudioProcessor::settlePresetDirtyState (uint64_t dirtyStateAtStart, bool modified) noexcept
{
    const auto settled = (dirtyStateAtStart & ~presetModifiedBit) | (modified ? presetModifiedBit : 0);

    // A failed swap means a change from another thread landed during the operation: the word
    // then already carries the modified bit, which must stay.
    auto expected = dirtyStateAtStart;
    presetDirtyState.compare_exchange_strong (expected, settled);
}

void SLVX4820AudioProcessor::bumpPresetStateGeneration() noexcept
{
    ++presetStateGeneration;
}

void SLVX4820AudioProcessor::markPresetModified() noexcept
{
    auto previous = presetDirtyState.load();

    while (! presetDirtyState.compare_exchange_weak (previous, (previous | presetModifiedBit) + presetChangeIncrement))
    {
    }

    if ((previous & presetModifiedBit) == 0)
        bumpPresetStateGeneration();
}

void SLVX4820AudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    // Runs synchronously on whichever thread changed the parameter, the audio thread included:
    // no lock and no allocation below (juce::String compares in place, the bank is built).
    if (parameterID == "global.bypass")
        return;

    if (isPresetProtectedParameter (parameterID))
    {
        // A trim belongs to the preset only when the current factory preset sets it.
        const auto index = currentFactoryPresetIndex.load (std::memory_order_relaxed);

        if (! isBankIndex (index)
            || ! presetListsParameter (slvx4820::factoryPresets()[static_cast<size_t> (index)], parameterID))
            return;
    }

    if (suppressedPresetListenerThread.load() == juce::Thread::getCurrentThreadId())
    {
        const auto* suppressedId = suppressedPresetParameterId.load();

        if (suppressedId == nullptr || parameterID == suppressedId)
            return;
    }

    markPresetModified();
}
