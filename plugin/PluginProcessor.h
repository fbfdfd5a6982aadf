#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "dsp/CompressorRack.h"
#include "dsp/GateExpander.h"
#include "dsp/InputFilters.h"
#include "dsp/MusicalEq.h"
#include "dsp/ToneSaturation.h"
#include "plugin/ChainParameterReferences.h"
#include "plugin/FactoryPresets.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

/** The SELVANE plug-in instance: parameters, the signal chain, meters, the analyzer feed, undo,
    factory and user presets, A/B snapshots and host state. The editor holds only a reference
    to it and goes through the operations below.

    The implementation is split by concern:
      PluginProcessor.cpp         construction, buses, host overrides
      PluginProcessorChain.cpp    prepare/release, the audio path, meters, analyzer frames
      PluginProcessorPresets.cpp  undo, factory presets, host programs, the modified flag
      PluginProcessorState.cpp    host state, A/B snapshots, state sanitising, user presets
*/
class SLVX4820AudioProcessor : public juce::AudioProcessor,
                               public juce::AsyncUpdater,
                               public juce::AudioProcessorValueTreeState::Listener
{
public:
    //==============================================================================
    /** One frame of the processed output for the editor's spectrum: 4096 samples per channel,
        consecutive frames overlap by 2048. Copied whole; all fields are written before the
        frame is published. */
    struct AnalyzerFrame
    {
        static constexpr int frameLength = 4096;
        static constexpr int hopLength = 2048;

        float samples[2][frameLength] {};
        double sampleRate = 48000.0;
        uint64_t prepareGeneration = 0;
        uint32_t enableState = 0;
        int32_t numChannels = 2;
    };

    /** One A/B slot: a complete "PARAMETERS" tree with the preset header it belongs to. */
    struct SnapshotSlot
    {
        juce::ValueTree state;
        int factoryPresetIndex = 0;
        juce::String userPresetName;
        bool dirty = false;
    };

    //==============================================================================
    SLVX4820AudioProcessor();
    ~SLVX4820AudioProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    void handleAsyncUpdate() override;
    void parameterChanged (const juce::String& parameterID, float newValue) override;

    //==============================================================================
    /** Reveals the user preset folder; replaceable (tests, platforms without a file manager). */
    std::function<void (const juce::File)> revealDirectoryHandler;

    juce::AudioProcessorValueTreeState& getValueTreeState() noexcept { return apvts; }
    const slvx4820::dsp::CompressorRack& getCompressorRack() const noexcept { return compressorRack; }

    /** True when the host has enabled the sidechain bus with at least one channel. */
    bool hasExternalSidechainBus() const;

    //==============================================================================
    // Meters (any thread; the peaks are consumed by the read).
    float consumeInputPeak (int channel) noexcept;
    float consumeOutputPeak (int channel) noexcept;
    float getGateGainReductionDb() const noexcept;
    float getCompressorGainReductionDb() const noexcept;
    uint64_t getProcessedBlockCount() const noexcept { return processedBlockCount.load(); }

    //==============================================================================
    // Analyzer frames (message thread).
    void setAnalyzerEnabled (bool shouldBeOn) noexcept;
    bool popAnalyzerFrame (AnalyzerFrame& out) noexcept;
    int getAnalyzerEnableState() const noexcept { return analyzerEnableState.load (std::memory_order_relaxed); }
    uint64_t getAnalyzerPrepareGeneration() const noexcept { return analyzerPrepareGeneration.load(); }
    double getAnalyzerSampleRate() const noexcept { return analyzerSampleRate.load (std::memory_order_relaxed); }

    //==============================================================================
    // Undo (message thread).
    bool canUndo() const;
    bool canRedo() const;
    juce::String getUndoDescription() const;
    juce::String getRedoDescription() const;
    void beginUndoTransaction (const juce::String& name);
    void setParametersAsGesture (const juce::String& name, std::initializer_list<std::pair<const char*, float>> values);
    bool undo();
    bool redo();

    //==============================================================================
    // Factory presets and the modified flag.
    const std::vector<slvx4820::FactoryPreset>& getFactoryPresets() const;
    bool loadFactoryPreset (int index);
    int getCurrentFactoryPresetIndex() const noexcept { return currentFactoryPresetIndex.load (std::memory_order_relaxed); }
    bool isFactoryPresetDirty() const;
    bool isUserPresetDirty() const;
    uint64_t getPresetStateGeneration() const noexcept { return presetStateGeneration.load(); }

    //==============================================================================
    // A/B snapshots and the stored editor scale.
    bool isSnapshotAActive() const noexcept { return snapshotAActive.load (std::memory_order_relaxed); }
    void toggleAB();
    void copyActiveSnapshotToInactive();
    int getUiScalePercent() const noexcept { return uiScalePercent.load (std::memory_order_relaxed); }
    void setUiScalePercent (int percent);

    //==============================================================================
    // Host state (any thread).
    /** Restores a host state blob as setStateInformation does (which calls it).
        @returns true when the state was accepted and restored; false when it was ignored, which
                 changes nothing. The plug-in's build of JUCE's VST3 client applies its own part of
                 a host state (the host bypass) only when this returns true. */
    bool restoreHostState (const void* data, int sizeInBytes);

    //==============================================================================
    // User preset files (message thread).
    juce::Array<juce::File> listUserPresets() const;
    bool saveUserPreset (const juce::String& name, juce::String& error);
    bool loadUserPreset (const juce::File& file, juce::String& error);
    bool deleteUserPreset (const juce::File& file);
    void revealUserPresetDirectory() const;
    juce::String getCurrentUserPresetName() const;

private:
    //==============================================================================
    static BusesProperties makeBuses();
    void startOnReachableDefaults();
    void initialiseInstance();
    void registerPresetParameterListeners();

    //==============================================================================
    // Audio path (PluginProcessorChain.cpp).
    void processInternal (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypassed);
    void processChunk (juce::AudioBuffer<float>& main, const juce::AudioBuffer<float>* sidechain, int startSample, int numSamples);
    void writeLatencyMatchedDry (const juce::AudioBuffer<float>& source, int startSample, int numSamples, juce::AudioBuffer<float>& dryOut);
    void processEqCompPair (juce::AudioBuffer<float>& io, const juce::AudioBuffer<float>* sidechain,
                            const slvx4820::dsp::MusicalEqParameters& eqParameters,
                            const slvx4820::dsp::CompressorRack::Parameters& compressorParameters);
    void prepareLatencyDryPath (int channels, int latencySamples, int maxBlock);
    void applyOrderFade (juce::AudioBuffer<float>& segment, bool desiredCompFirst) noexcept;
    void copyIntoUnpreparedChannels (juce::AudioBuffer<float>& main) noexcept;
    void pushAnalyzerOutput (const juce::AudioBuffer<float>& block) noexcept;
    void mergeChunkPeaks (const std::array<float, 2>& inputPeak, const std::array<float, 2>& outputPeak) noexcept;

    slvx4820::dsp::GateExpanderParameters readGateParameters() const noexcept;
    slvx4820::dsp::MusicalEqParameters readEqParameters() const noexcept;
    slvx4820::dsp::CompressorRack::Parameters readCompressorParameters() const noexcept;
    slvx4820::dsp::ToneSaturationParameters readToneParameters() const noexcept;

    //==============================================================================
    // Undo, factory presets, host programs, modified flag (PluginProcessorPresets.cpp).

    /** While alive, parameter changes made by the constructing thread do not mark the current
        preset as modified: only changes of parameterId, or every change when parameterId is
        null (a whole-state replacement). Changes from other threads still mark it.

        It holds stateLock, so only one thread at a time can be applying values, and it
        restores the previous marking when it ends, so guards nest. parameterId must outlive
        the guard (a string literal or the UTF-8 buffer of a live juce::String).
    */
    class PresetApplicationGuard
    {
    public:
        PresetApplicationGuard (SLVX4820AudioProcessor& processor, const char* parameterId) noexcept;
        ~PresetApplicationGuard() noexcept;

    private:
        SLVX4820AudioProcessor& owner;
        const juce::ScopedLock lock;
        const juce::Thread::ThreadID previousThread;
        const char* const previousParameterId;

        JUCE_DECLARE_NON_COPYABLE (PresetApplicationGuard)
    };

    /** Applies bank preset index (0..38) as one undo step "Load <name>"; false when out of range. */
    bool applyFactoryPreset (int index);

    /** "input.trimDb", "output.trimDb" and "global.bypass": never set by user presets, and by
        factory presets only when listed (the bypass never). */
    static bool isPresetProtectedParameter (const juce::String& parameterId) noexcept;

    /** Writes every parameter value that changed since the last write into the tree, so the
        change is recorded in the undo transaction that is still open. */
    void flushParameterValues();

    /** After undo or redo: writes the parameters' own rounding of the restored values into the
        tree without recording it, so no stray step is recorded. */
    void adoptRoundedParameterValues();

    /** Bit 0 of presetDirtyState: the current preset has been modified. */
    bool isPresetModified() const noexcept;

    /** Ends a load, save, switch or restore that began when presetDirtyState read
        dirtyStateAtStart: sets bit 0 to modified, unless a change from another thread altered
        the word meanwhile, in which case the preset stays marked as modified. */
    void settlePresetDirtyState (uint64_t dirtyStateAtStart, bool modified) noexcept;

    /** Tells the preset header that it must refresh. */
    void bumpPresetStateGeneration() noexcept;

    /** Records one change of the current preset; the first one after a clean state also bumps
        the generation. Lock-free and allocation-free (called on the audio thread). */
    void markPresetModified() noexcept;

    // The preset-application guard's state: the thread that is applying values now (null when
    // none) and the one parameter it is setting (null for all). A member pair rather than a
    // thread_local: a thread_local in a dlopen'ed plug-in may allocate on a thread's first
    // touch, and parameterChanged runs on the audio thread. Only the thread holding stateLock
    // writes them; a thread only ever finds its own ID here while it is applying itself.
    std::atomic<juce::Thread::ThreadID> suppressedPresetListenerThread { nullptr };
    std::atomic<const char*> suppressedPresetParameterId { nullptr };

    //==============================================================================
    // Host state, A/B, sanitising, user presets (PluginProcessorState.cpp).
public:
    /** Rebuilds any incoming tree into a complete "PARAMETERS" tree with every value in range. */
    juce::ValueTree sanitiseParameterState (const juce::ValueTree& input) const;
private:
    void replaceParameterState (const juce::ValueTree& tree);

    /** Restores an "SLVX4820State" tree, or an older bare "PARAMETERS" tree; callers hold
        stateLock and the preset-application guard. */
    void restoreState (const juce::ValueTree& root, uint64_t dirtyStateAtStart);
    void restoreBareParameterState (const juce::ValueTree& parameters, uint64_t dirtyStateAtStart);

    /** One A/B slot from its "SnapshotA"/"SnapshotB" element (which may be missing). */
    SnapshotSlot readSnapshot (const juce::ValueTree& element, const juce::ValueTree& root);

    /** The folder of the user's preset files (not created here). */
    juce::File getUserPresetDirectory() const;

    //==============================================================================
    juce::UndoManager undoManager { 256, 30 };
    juce::AudioProcessorValueTreeState apvts;

    slvx4820::dsp::InputFilters inputFilters;
    slvx4820::dsp::GateExpander gateExpander;
    slvx4820::dsp::MusicalEq musicalEq;
    slvx4820::dsp::CompressorRack compressorRack;
    slvx4820::dsp::ToneSaturation toneSaturation;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputTrimGain, polarityGain, outputTrimGain, bypassMix;

    bool compPreEqActive = true;
    bool orderInitialised = false;
    bool snapSmoothersOnNextBlock = true;
    int orderFadeState = 0;
    float orderFadeGain = 1.0f;
    int orderFadeRemaining = 0;
    int orderFadeLength = 240;

    std::array<std::vector<float>, 2> dryDelayLines;
    int dryWritePosition = 0;
    int dryDelaySamples = 0;

    juce::AudioBuffer<float> dryBuffer;

    int preparedMaxBlock = 0;
    double preparedSampleRate = 48000.0;
    int preparedChannels = 2;

    std::array<std::atomic<float>, 2> inputPeaks {}, outputPeaks {};
    std::atomic<uint64_t> processedBlockCount { 0 };

    juce::AbstractFifo analyzerFifo { 5 };
    std::array<AnalyzerFrame, 5> analyzerFrames;
    AnalyzerFrame analyzerAccumulator;

    int analyzerFillPosition = 0;
    int analyzerSeenEnableState = 0;
    std::atomic<int> analyzerEnableState { 0 };
    std::atomic<uint64_t> analyzerPrepareGeneration { 0 };
    std::atomic<double> analyzerSampleRate { 48000.0 };

    juce::CriticalSection stateLock;

    SnapshotSlot snapshotA, snapshotB;
    std::atomic<bool> snapshotAActive { true };
    std::atomic<int> currentFactoryPresetIndex { 0 };
    std::atomic<int> uiScalePercent { 100 };
    juce::String currentUserPresetName;
    std::vector<juce::String> presetListenerIds;
    std::atomic<uint64_t> presetDirtyState { 0 };
    std::atomic<uint64_t> presetStateGeneration { 0 };
    std::atomic<int> pendingFactoryPreset { -1 };

    // Raw parameter values looked up once, so the audio thread never searches by string.
    slvx4820::ChainParameterReferences chainParameters;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SLVX4820AudioProcessor)
};
