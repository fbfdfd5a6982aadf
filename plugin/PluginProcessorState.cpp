#include "plugin/PluginProcessor.h"

#include "plugin/StateSanitiser.h"
#include "plugin/UntrustedXml.h"
#include "plugin/UserPresetFiles.h"

#include <cmath>

namespace
{

const juce::Identifier stateType ("SLVX4820State");
const juce::Identifier parametersType ("PARAMETERS");
const juce::Identifier snapshotAType ("SnapshotA");
const juce::Identifier snapshotBType ("SnapshotB");
const juce::Identifier presetType ("SLVX4820Preset");

const juce::Identifier schemaVersionAttribute ("schemaVersion");
const juce::Identifier uiScalePercentAttribute ("uiScalePercent");
const juce::Identifier factoryPresetBankAttribute ("factoryPresetBank");
const juce::Identifier factoryPresetIndexAttribute ("factoryPresetIndex");
const juce::Identifier factoryPresetDirtyAttribute ("factoryPresetDirty");
const juce::Identifier userPresetNameAttribute ("userPresetName");
const juce::Identifier snapshotAActiveAttribute ("snapshotAActive");
const juce::Identifier nameAttribute ("name");
const juce::Identifier pluginVersionAttribute ("pluginVersion");
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

// Factory preset indices are only trusted when they come from this bank.
constexpr const char* factoryPresetBankKey = "mirvo-proposals-v2";

constexpr int stateSchemaVersion = 2;
constexpr int oldestStateSchemaVersion = 1;
constexpr int presetSchemaVersion = 2;
constexpr const char* presetPluginVersion = "1.0.0";

constexpr int minUiScalePercent = 75;
constexpr int maxUiScalePercent = 200;
constexpr int defaultUiScalePercent = 100;

const char* const errorEnterName = "Enter a preset name.";
const char* const errorCreateFolder = "Could not create the presets folder.";
const char* const errorWriteFile = "Could not write the preset file.";
const char* const errorFileNotFound = "Preset file not found.";
const char* const errorReadFile = "Could not read the preset file.";
const char* const errorNotAPreset = "Not a SELVANE-compatible preset file.";
const char* const errorSchemaVersion = "Preset file has an invalid schema version.";
const char* const errorMissingParameters = "Preset file is missing parameter data.";

//==============================================================================
int factoryBankSize()
{
    return static_cast<int> (slvx4820::factoryPresets().size());
}

/** A flag written as 1/0: any finite number reads as on unless it is 0; "true" and "false" are
    accepted as well; anything else gives the fallback. */
bool readFlag (const juce::ValueTree& element, const juce::Identifier& name, bool fallback)
{
    const auto& value = element.getProperty (name);
    double number = 0.0;

    if (slvx4820::readFiniteNumber (value, number))
        return number != 0.0;

    if (value.isString())
    {
        const auto text = value.toString().trim();

        if (text.equalsIgnoreCase ("true"))
            return true;

        if (text.equalsIgnoreCase ("false"))
            return false;
    }

    return fallback;
}

/** The factory preset index stored on element: trusted only for this bank's key (or, for
    index 0, when no key exists at all); -1 otherwise. */
int readFactoryPresetIndex (const juce::ValueTree& element, const juce::ValueTree& root)
{
    double index = 0.0;

    if (! slvx4820::readFiniteNumber (element.getProperty (factoryPresetIndexAttribute), index)
        || index < 0.0 || index >= factoryBankSize())
        return -1;

    const auto& keyHolder = element.hasProperty (factoryPresetBankAttribute) ? element : root;
    const auto key = keyHolder.getProperty (factoryPresetBankAttribute).toString();

    if (key != factoryPresetBankKey)
        return index == 0.0 && key.isEmpty() ? 0 : -1;

    const auto nearest = slvx4820::nearestIntegerHalfEven (index);
    return nearest < factoryBankSize() ? static_cast<int> (nearest) : -1;
}

bool hasPresetHeader (const juce::ValueTree& element)
{
    return element.hasProperty (factoryPresetIndexAttribute) || element.hasProperty (factoryPresetDirtyAttribute)
        || element.hasProperty (userPresetNameAttribute);
}

/** Reads the preset header attributes of a snapshot element or the state root into slot. */
void readPresetHeader (SLVX4820AudioProcessor::SnapshotSlot& slot, const juce::ValueTree& element, const juce::ValueTree& root)
{
    slot.factoryPresetIndex = readFactoryPresetIndex (element, root);
    slot.userPresetName = slvx4820::sanitiseUserPresetName (element.getProperty (userPresetNameAttribute).toString());
    slot.dirty = readFlag (element, factoryPresetDirtyAttribute, false);

    if (slot.userPresetName.isNotEmpty())
        slot.factoryPresetIndex = -1;
}

int readUiScalePercent (const juce::ValueTree& root)
{
    double percent = 0.0;

    if (! slvx4820::readFiniteNumber (root.getProperty (uiScalePercentAttribute), percent))
        return defaultUiScalePercent;

    const auto nearest = slvx4820::nearestIntegerHalfEven (percent);
    return static_cast<int> (juce::jlimit<double> (minUiScalePercent, maxUiScalePercent, nearest));
}

bool isSupportedStateSchema (const juce::ValueTree& root)
{
    double version = 0.0;

    if (! slvx4820::readFiniteNumber (root.getProperty (schemaVersionAttribute), version))
        return false;

    const auto nearest = slvx4820::nearestIntegerHalfEven (version);
    return nearest >= oldestStateSchemaVersion && nearest <= stateSchemaVersion;
}

juce::ValueTree createSnapshotElement (const juce::Identifier& type, const SLVX4820AudioProcessor::SnapshotSlot& slot,
                                       const juce::AudioProcessorValueTreeState& parameters)
{
    juce::ValueTree element (type);
    element.setProperty (factoryPresetBankAttribute, factoryPresetBankKey, nullptr);
    element.setProperty (factoryPresetIndexAttribute, slot.factoryPresetIndex, nullptr);
    element.setProperty (factoryPresetDirtyAttribute, slot.dirty, nullptr);
    element.setProperty (userPresetNameAttribute, slot.userPresetName, nullptr);

    if (slot.state.isValid())
        element.appendChild (slvx4820::parameterTreeInCreationOrder (parameters, slot.state), nullptr);

    return element;
}

/** The name a loaded preset shows: its own "name", or else its file name, either cleaned as a
    typed name would be (the file is outside input, and the name travels on into host state, whose
    restore cleans it again). Empty when neither leaves a name, as host state would restore it. */
juce::String shownPresetName (const juce::ValueTree& preset, const juce::File& file)
{
    const auto fromAttribute = slvx4820::sanitiseUserPresetName (preset.getProperty (nameAttribute).toString());

    if (fromAttribute.isNotEmpty())
        return fromAttribute;

    return slvx4820::sanitiseUserPresetName (file.getFileNameWithoutExtension());
}

/** The tree of a host state blob, or an invalid tree when the blob is refused. The XML is let go
    as soon as the tree is made, so that restoring the tree reuses its memory. */
juce::ValueTree readHostStateTree (const void* data, int sizeInBytes)
{
    const auto xml = slvx4820::parseXmlStateBlob (data, sizeInBytes);
    return xml != nullptr ? slvx4820::valueTreeFromXml (*xml) : juce::ValueTree();
}

} // namespace

//==============================================================================
juce::ValueTree SLVX4820AudioProcessor::sanitiseParameterState (const juce::ValueTree& input) const
{
    return slvx4820::sanitiseParameterState (apvts, input);
}

void SLVX4820AudioProcessor::replaceParameterState (const juce::ValueTree& tree)
{
    const auto sanitised = sanitiseParameterState (tree);

    // Replacing the tree moves the parameters to its values and clears the undo history.
    apvts.replaceState (sanitised.createCopy());

    // Send every value again, so the host sees the whole new state even where the tree
    // connection found nothing to change.
    for (const auto& child : sanitised)
    {
        const auto parameterId = child.getProperty (idProperty).toString();
        auto* parameter = apvts.getParameter (parameterId);
        double value = 0.0;

        if (parameter == nullptr || ! slvx4820::readFiniteNumber (child.getProperty (valueProperty), value))
            continue;

        const auto plain = static_cast<float> (value);

        // A parameter that already holds the stored value is only announced: setting it again
        // would send it through 0..1 once more, which can move it by a bit (an untouched
        // instance's defaults are such values), and a restored state must save as it was.
        if (apvts.getRawParameterValue (parameterId)->load() == plain)
        {
            parameter->sendValueChangedMessageToListeners (parameter->getValue());
            continue;
        }

        const auto normalised = slvx4820::normalisedValueForPlain (*parameter, plain);

        if (std::isfinite (normalised))
            parameter->setValueNotifyingHost (normalised);
    }

    // The tree clears the history when it is replaced, but the values that reached the
    // parameters afterwards are still to be written into the tree, and that write would be
    // recorded as a step of whatever transaction was open. Write them now and clear again, so
    // that a replaced state starts with an empty history and the next change opens a step of
    // its own.
    flushParameterValues();
    undoManager.clearUndoHistory();
    undoManager.beginNewTransaction();
}

//==============================================================================
void SLVX4820AudioProcessor::toggleAB()
{
    // A queued host program change would land on the wrong side.
    pendingFactoryPreset = -1;
    cancelPendingUpdate();

    const juce::ScopedLock sl (stateLock);
    const auto dirtyStateAtStart = presetDirtyState.load();
    const PresetApplicationGuard guard (*this, nullptr);

    const bool aWasActive = snapshotAActive.load();
    const juce::String switchName (aWasActive ? "Switch to B" : "Switch to A");
    undoManager.beginNewTransaction (switchName);

    auto& leaving = aWasActive ? snapshotA : snapshotB;
    auto& target = aWasActive ? snapshotB : snapshotA;

    leaving = { apvts.copyState(), currentFactoryPresetIndex.load(), currentUserPresetName, isPresetModified() };

    if (target.state.isValid() && target.state.hasType (parametersType))
    {
        replaceParameterState (target.state);

        // The replace leaves an empty history with an unnamed step open; a change that reaches
        // the tree next without a step of its own (host automation) belongs to the switch.
        undoManager.beginNewTransaction (switchName);
    }

    snapshotAActive = ! aWasActive;
    currentFactoryPresetIndex = target.factoryPresetIndex;
    currentUserPresetName = target.userPresetName;

    settlePresetDirtyState (dirtyStateAtStart, target.dirty);
    bumpPresetStateGeneration();
}

void SLVX4820AudioProcessor::copyActiveSnapshotToInactive()
{
    const juce::ScopedLock sl (stateLock);

    auto& inactive = snapshotAActive.load() ? snapshotB : snapshotA;
    inactive = { apvts.copyState(), currentFactoryPresetIndex.load(), currentUserPresetName, isPresetModified() };
}

void SLVX4820AudioProcessor::setUiScalePercent (int percent)
{
    uiScalePercent = juce::jlimit (minUiScalePercent, maxUiScalePercent, percent);
}

//==============================================================================
void SLVX4820AudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const juce::ScopedLock sl (stateLock);

    const bool aActive = snapshotAActive.load();
    const auto parameters = apvts.copyState();
    const bool modified = isFactoryPresetDirty() || isUserPresetDirty();
    const auto factoryIndex = currentFactoryPresetIndex.load();

    auto& active = aActive ? snapshotA : snapshotB;
    active = { parameters.createCopy(), factoryIndex, currentUserPresetName, modified };

    juce::ValueTree root (stateType);
    root.setProperty (schemaVersionAttribute, stateSchemaVersion, nullptr);
    root.setProperty (uiScalePercentAttribute, uiScalePercent.load(), nullptr);
    root.setProperty (factoryPresetBankAttribute, factoryPresetBankKey, nullptr);
    root.setProperty (factoryPresetIndexAttribute, factoryIndex, nullptr);
    root.setProperty (factoryPresetDirtyAttribute, modified, nullptr);
    root.setProperty (userPresetNameAttribute, currentUserPresetName, nullptr);
    root.setProperty (snapshotAActiveAttribute, aActive, nullptr);

    root.appendChild (slvx4820::parameterTreeInCreationOrder (apvts, parameters), nullptr);
    root.appendChild (createSnapshotElement (snapshotAType, snapshotA, apvts), nullptr);
    root.appendChild (createSnapshotElement (snapshotBType, snapshotB, apvts), nullptr);

    // Numbers go out as locale-independent text: JUCE's own number text follows the global
    // C++ locale, which a host may have set to one with decimal commas.
    if (const auto xml = slvx4820::withNumbersAsText (root).createXml())
        copyXmlToBinary (*xml, destData);
}

void SLVX4820AudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    restoreHostState (data, sizeInBytes);
}

bool SLVX4820AudioProcessor::restoreHostState (const void* data, int sizeInBytes)
{
    const auto tree = readHostStateTree (data, sizeInBytes);
    const bool bare = tree.hasType (parametersType);

    if (! bare && ! (tree.hasType (stateType) && isSupportedStateSchema (tree)))
        return false;

    pendingFactoryPreset = -1;
    cancelPendingUpdate();

    const juce::ScopedLock sl (stateLock);
    const auto dirtyStateAtStart = presetDirtyState.load();
    const PresetApplicationGuard guard (*this, nullptr);

    if (bare)
        restoreBareParameterState (tree, dirtyStateAtStart);
    else
        restoreState (tree, dirtyStateAtStart);

    return true;
}

void SLVX4820AudioProcessor::restoreBareParameterState (const juce::ValueTree& parameters, uint64_t dirtyStateAtStart)
{
    // States from before the A/B slots and the preset header: both sides get the parameters,
    // no preset is current, and the stored editor scale stays.
    replaceParameterState (parameters);

    snapshotA = { apvts.copyState(), -1, {}, false };
    snapshotB = { snapshotA.state.createCopy(), -1, {}, false };
    snapshotAActive = true;
    currentFactoryPresetIndex = -1;
    currentUserPresetName.clear();

    settlePresetDirtyState (dirtyStateAtStart, false);
    bumpPresetStateGeneration();
}

void SLVX4820AudioProcessor::restoreState (const juce::ValueTree& root, uint64_t dirtyStateAtStart)
{
    const auto parameters = root.getChildWithName (parametersType);

    if (parameters.isValid())
        replaceParameterState (parameters);

    snapshotA = readSnapshot (root.getChildWithName (snapshotAType), root);
    snapshotB = readSnapshot (root.getChildWithName (snapshotBType), root);
    snapshotAActive = readFlag (root, snapshotAActiveAttribute, true);

    auto& active = snapshotAActive.load() ? snapshotA : snapshotB;

    if (hasPresetHeader (root))
        readPresetHeader (active, root, root);

    currentFactoryPresetIndex = active.factoryPresetIndex;
    currentUserPresetName = active.userPresetName;
    settlePresetDirtyState (dirtyStateAtStart, active.dirty);

    uiScalePercent = readUiScalePercent (root);
    bumpPresetStateGeneration();
}

SLVX4820AudioProcessor::SnapshotSlot SLVX4820AudioProcessor::readSnapshot (const juce::ValueTree& element,
                                                                           const juce::ValueTree& root)
{
    SnapshotSlot slot;
    slot.state = element.getNumChildren() == 0 ? apvts.copyState() : sanitiseParameterState (element.getChild (0));
    slot.factoryPresetIndex = -1;

    if (hasPresetHeader (element))
        readPresetHeader (slot, element, root);

    return slot;
}

//==============================================================================
juce::File SLVX4820AudioProcessor::getUserPresetDirectory() const
{
    return slvx4820::userPresetFolder();
}

juce::Array<juce::File> SLVX4820AudioProcessor::listUserPresets() const
{
    return slvx4820::findUserPresetFiles (getUserPresetDirectory());
}

bool SLVX4820AudioProcessor::saveUserPreset (const juce::String& name, juce::String& error)
{
    const auto cleanName = slvx4820::sanitiseUserPresetName (name);

    if (cleanName.isEmpty())
    {
        error = errorEnterName;
        return false;
    }

    const auto folder = getUserPresetDirectory();

    if (! folder.isDirectory() && (folder.createDirectory().failed() || ! folder.isDirectory()))
    {
        error = errorCreateFolder;
        return false;
    }

    const auto file = slvx4820::userPresetFileInFolder (folder, cleanName);

    if (file == juce::File())
    {
        error = errorWriteFile;
        return false;
    }

    const juce::ScopedLock sl (stateLock);
    const auto dirtyStateAtStart = presetDirtyState.load();

    juce::ValueTree preset (presetType);
    preset.setProperty (nameAttribute, cleanName, nullptr);
    preset.setProperty (schemaVersionAttribute, presetSchemaVersion, nullptr);
    preset.setProperty (pluginVersionAttribute, presetPluginVersion, nullptr);
    preset.appendChild (sanitiseParameterState (apvts.copyState()), nullptr);

    // Written through a temporary file, so a failed write leaves an older preset of that name.
    const auto xml = slvx4820::withNumbersAsText (preset).createXml();

    if (xml == nullptr || ! xml->writeTo (file))
    {
        error = errorWriteFile;
        return false;
    }

    currentFactoryPresetIndex = -1;
    currentUserPresetName = cleanName;
    settlePresetDirtyState (dirtyStateAtStart, false);

    auto& active = snapshotAActive.load() ? snapshotA : snapshotB;
    active = { apvts.copyState(), -1, cleanName, isPresetModified() };

    bumpPresetStateGeneration();
    return true;
}

bool SLVX4820AudioProcessor::loadUserPreset (const juce::File& file, juce::String& error)
{
    // Only preset files of the user's folder are read: the editor lists nothing else.
    if (! file.existsAsFile() || ! slvx4820::isUserPresetFileInFolder (getUserPresetDirectory(), file))
    {
        error = errorFileNotFound;
        return false;
    }

    auto xml = slvx4820::parseUntrustedXmlFile (file);

    if (xml == nullptr)
    {
        error = errorReadFile;
        return false;
    }

    // Exactly the preset root: juce::XmlElement::hasTagName would take any letter case.
    if (xml->getTagName() != presetType.toString())
    {
        error = errorNotAPreset;
        return false;
    }

    const auto preset = slvx4820::valueTreeFromXml (*xml);
    xml.reset(); // applying the preset reuses its memory

    double schemaVersion = 0.0;

    if (! slvx4820::readFiniteNumber (preset.getProperty (schemaVersionAttribute), schemaVersion) || schemaVersion < 1.0)
    {
        error = errorSchemaVersion;
        return false;
    }

    const auto parameters = preset.getChildWithName (parametersType);

    if (! parameters.isValid())
    {
        error = errorMissingParameters;
        return false;
    }

    // The user's choice wins over a host program change that has not been applied yet.
    pendingFactoryPreset = -1;
    cancelPendingUpdate();

    const juce::ScopedLock sl (stateLock);
    const auto dirtyStateAtStart = presetDirtyState.load();
    const auto shownName = shownPresetName (preset, file);

    // Flushes first, so an edit made just before the load stays a step of its own.
    beginUndoTransaction ("Load " + shownName);

    const auto values = sanitiseParameterState (parameters);

    // The trims and the global bypass belong to the session, not to the preset.
    for (const auto& parameterId : presetListenerIds)
    {
        auto* parameter = apvts.getParameter (parameterId);

        if (parameter == nullptr || isPresetProtectedParameter (parameterId))
            continue;

        auto normalised = parameter->getDefaultValue();
        double plain = 0.0;

        if (slvx4820::readFiniteNumber (values.getChildWithProperty (idProperty, parameterId).getProperty (valueProperty), plain))
            normalised = slvx4820::normalisedValueForPlain (*parameter, static_cast<float> (plain));

        const PresetApplicationGuard guard (*this, parameterId.toRawUTF8());
        parameter->setValueNotifyingHost (normalised);
    }

    currentFactoryPresetIndex = -1;
    currentUserPresetName = shownName;

    // Also flushes the values just set into the "Load" transaction.
    auto state = apvts.copyState();
    settlePresetDirtyState (dirtyStateAtStart, false);

    auto& active = snapshotAActive.load() ? snapshotA : snapshotB;
    active = { state, -1, shownName, isPresetModified() };

    bumpPresetStateGeneration();
    return true;
}

bool SLVX4820AudioProcessor::deleteUserPreset (const juce::File& file)
{
    if (! file.existsAsFile() || ! slvx4820::isUserPresetFileInFolder (getUserPresetDirectory(), file))
        return false;

    if (slvx4820::moveFileToTrash (file))
        return true;

    return file.deleteFile();
}

void SLVX4820AudioProcessor::revealUserPresetDirectory() const
{
    const auto folder = getUserPresetDirectory();

    if (! folder.isDirectory())
        folder.createDirectory();

    if (revealDirectoryHandler != nullptr)
        revealDirectoryHandler (folder);
}

juce::String SLVX4820AudioProcessor::getCurrentUserPresetName() const
{
    const juce::ScopedLock sl (stateLock);
    return currentUserPresetName;
}
