/*
 * Gives the fuzz targets their common ground: a way to fail, a thread for state work, a reusable
 * processor and checks on its state and sound. A failed check ends the process, so the fuzzer
 * records the input as a crash. State targets run setup and every input on one long-lived thread
 * with a small stack. ReusedProcessor saves a start state once and restores it between inputs,
 * comparing against it each time so that nothing carries over.
 */
#include "fuzz/FuzzSupport.h"

#include "plugin/UserPresetFiles.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <string_view>

#include <pthread.h>

namespace selvane::fuzz
{

void fail (const char* what)
{
    std::fprintf (stderr, "\n*** check failed: %s\n", what);
    // abort need not flush streams, so the message is pushed out first.
    std::fflush (stderr);
    std::abort();
}

// The static local makes the first call do the work; later calls change nothing.
void initialiseJuce()
{
    // Kept for the life of the process, as in a host; never destroyed.
    static auto* juceRunning = new juce::ScopedJuceInitialiser_GUI();
    juce::ignoreUnused (juceRunning);
}

namespace
{
    /** One thread with a small stack that runs the work handed to it, one piece at a time. */
    class SmallStackThread
    {
    public:
        SmallStackThread()
        {
            pthread_attr_t attributes;
            pthread_attr_init (&attributes);
            check (pthread_attr_setstacksize (&attributes, stateWorkStackBytes) == 0, "the stack size can be set");
            // The thread may enter loop before this constructor returns. That works because the
            // mutex, condition and pending pointer are initialised before the constructor body
            // runs.
            check (pthread_create (&thread, &attributes, &SmallStackThread::threadMain, this) == 0, "the thread starts");
            pthread_attr_destroy (&attributes);
        }

        // Stores just a pointer to the caller's function, which stays valid because this call
        // waits until the work is done. There is a single slot, so calls must come one after
        // another.
        void run (const std::function<void()>& work)
        {
            std::unique_lock lock (mutex);
            pending = &work;
            changed.notify_all();
            changed.wait (lock, [this] { return pending == nullptr; });
        }

    private:
        static void* threadMain (void* self)
        {
            static_cast<SmallStackThread*> (self)->loop();
            return nullptr;
        }

        void loop()
        {
            // Makes JUCE treat this thread as its message thread, so message-thread work can run
            // here.
            juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
            // The lock stays held while the work runs, so work must not call runStateWork itself:
            // it would wait for a mutex its own thread holds.
            std::unique_lock lock (mutex);

            for (;;)
            {
                changed.wait (lock, [this] { return pending != nullptr; });
                (*pending)();
                // Clearing the pointer is the sign of completion that run waits for. Both
                // directions share one condition, hence notify_all.
                pending = nullptr;
                changed.notify_all();
            }
        }

        pthread_t thread {};
        std::mutex mutex;
        std::condition_variable changed;
        const std::function<void()>* pending = nullptr;
    };
} // namespace

void runStateWork (const std::function<void()>& work)
{
    // Kept for the life of the process, as a host keeps its threads.
    static auto* thread = new SmallStackThread();
    thread->run (work);
}

int initialiseStateTarget (void (*setUp)())
{
    // JUCE has to be up before the worker starts, as its loop asks for the MessageManager first.
    initialiseJuce();
    runStateWork (setUp);
    return 0;
}

int runStateInput (void (*test) (const std::uint8_t*, size_t), const std::uint8_t* data, size_t size)
{
    // Capturing the bare data pointer is fine because the call returns after the test has finished
    // with it.
    runStateWork ([test, data, size] { test (data, size); });
    return 0;
}

std::unique_ptr<SLVX4820AudioProcessor> makeProcessor()
{
    return std::make_unique<SLVX4820AudioProcessor>();
}

namespace
{
    constexpr int startUiScalePercent = 100;
} // namespace

ReusedProcessor::ReusedProcessor (const std::function<void (SLVX4820AudioProcessor&)>& setUp)
    : processor (makeProcessor())
{
    for (auto* p : processor->getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        check (ranged != nullptr, "every parameter is a ranged parameter");
        parameterViews.push_back ({ ranged, processor->getValueTreeState().getRawParameterValue (ranged->getParameterID()) });
    }

    // Runs before the state is saved, so whatever setUp does to the parameters becomes part of the
    // start state.
    if (setUp != nullptr)
        setUp (*processor);

    const auto parameters = processor->getValueTreeState().copyState().createXml();
    check (parameters != nullptr, "the parameters can be saved");
    juce::AudioProcessor::copyXmlToBinary (*parameters, startParameterState);

    // Restored at once so that startValues are read after a trip through the state format. Later
    // restores take the same trip and can be compared exactly.
    processor->setStateInformation (startParameterState.getData(), (int) startParameterState.getSize());
    processor->setUiScalePercent (startUiScalePercent);
    startValues = normalisedValues (*processor);
    startParameterTree = processor->getValueTreeState().state.createCopy();
    checkUnchanged ("the start state shows as restored");
}

// Compares parameters, the value tree, both preset names and flags, the active snapshot and the
// scale. The start state has no factory preset (-1) and no user preset.
void ReusedProcessor::checkUnchanged (const char* what) const
{
    auto& p = *processor;
    const auto shown = normalisedValues (p) == startValues && p.getValueTreeState().state.isEquivalentTo (startParameterTree)
                    && p.getCurrentFactoryPresetIndex() == -1 && p.getCurrentUserPresetName().isEmpty()
                    && ! p.isFactoryPresetDirty() && ! p.isUserPresetDirty() && p.isSnapshotAActive()
                    && p.getUiScalePercent() == startUiScalePercent;

    if (! shown)
        fail (what);
}

// The scale is set separately from the restored parameters. The check then shows that nothing from
// the last input survived.
void ReusedProcessor::restart()
{
    processor->setStateInformation (startParameterState.getData(), (int) startParameterState.getSize());
    processor->setUiScalePercent (startUiScalePercent);
    checkUnchanged ("restoring the start state brings it back");
}

std::vector<float> normalisedValues (SLVX4820AudioProcessor& processor)
{
    std::vector<float> values;

    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());

    return values;
}

void ReusedProcessor::checkParametersInRange() const
{
    // The host's 0..1 value and the atomic plain value are read separately, so a bad value in
    // either one is caught.
    for (const auto& [ranged, plainValue] : parameterViews)
    {
        const auto normalised = ranged->getValue();
        check (std::isfinite (normalised) && normalised >= 0.0f && normalised <= 1.0f, "normalised value finite and in 0..1");

        const auto plain = plainValue->load();
        const auto& range = ranged->getNormalisableRange();
        check (std::isfinite (plain) && plain >= range.start && plain <= range.end, "plain value finite and inside its range");
    }
}

void checkHeaderIsValid (SLVX4820AudioProcessor& processor)
{
    const auto index = processor.getCurrentFactoryPresetIndex();
    check (index >= -1 && index < (int) processor.getFactoryPresets().size(), "factory preset index inside the bank or -1");

    const auto scale = processor.getUiScalePercent();
    check (scale >= 75 && scale <= 200, "stored scale 75..200 %");

    const auto name = processor.getCurrentUserPresetName();
    // Cleaning a name that is already clean must change nothing.
    check (name == slvx4820::sanitiseUserPresetName (name), "user preset name is a cleaned name");
    check (name.isEmpty() || index == -1, "a user preset name goes with factory index -1");
}

juce::MemoryBlock stateOf (SLVX4820AudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

namespace
{
    /** Two numbers written by the processor that stand for the same value: a restore sends
        every value through the host's 0..1 scale and back, which may move it by a rounding
        step of single precision. */
    bool sameValueText (const juce::String& a, const juce::String& b)
    {
        if (a == b)
            return true;

        const auto x = a.getDoubleValue(), y = b.getDoubleValue();
        // Text that is not a number can read as 0, so two different words would match without the
        // character test. The tolerance is 1e-5 up to 1 and relative above: 0.01 at 1000.
        return a.containsOnly ("0123456789.-e") && b.containsOnly ("0123456789.-e")
            && std::abs (x - y) <= 1.0e-5 * std::max (1.0, std::abs (x));
    }

    // Compares tags, attributes and children recursively and in order, so the same attributes in
    // another order count as different.
    bool sameState (const juce::XmlElement& a, const juce::XmlElement& b)
    {
        if (a.getTagName() != b.getTagName() || a.getNumAttributes() != b.getNumAttributes()
            || a.getNumChildElements() != b.getNumChildElements())
            return false;

        for (int i = 0; i < a.getNumAttributes(); ++i)
            if (a.getAttributeName (i) != b.getAttributeName (i)
                || ! sameValueText (a.getAttributeValue (i), b.getAttributeValue (i)))
                return false;

        for (int i = 0; i < a.getNumChildElements(); ++i)
            if (! sameState (*a.getChildElement (i), *b.getChildElement (i)))
                return false;

        return true;
    }
} // namespace

// 131072 slots; a power of two lets a bit mask stand in for the modulo in isNew.
CheckedStates::CheckedStates() : slots (size_t { 1 } << 17) {}

bool CheckedStates::isNew (const juce::MemoryBlock& saved)
{
    const std::string_view bytes (static_cast<const char*> (saved.getData()), saved.getSize());
    // 0 marks an empty slot, so a hash of 0 is stored as 1.
    const auto hash = std::max (size_t { 1 }, std::hash<std::string_view>() (bytes));
    const auto mask = slots.size() - 1;

    for (auto i = hash & mask;; i = (i + 1) & mask)
    {
        if (slots[i] == hash)
            return false;

        if (slots[i] == 0)
        {
            // Storing stops at half full, 65536 entries. Empty slots therefore remain and the
            // probing loop ends; states met after that are reported as new each time.
            if (2 * used < slots.size())
            {
                slots[i] = hash;
                ++used;
            }

            return true;
        }
    }
}

void checkStateRoundTrip (ReusedProcessor& run, const juce::MemoryBlock& saved)
{
    auto& processor = run.get();
    check (saved.getSize() > 0, "the state can be saved");

    const auto& parameters = processor.getParameters();
    // Taken before restart, which overwrites the parameters. Starting from the start state means a
    // restore that did nothing shows up as a mismatch.
    const auto values = normalisedValues (processor);

    run.restart();
    processor.setStateInformation (saved.getData(), (int) saved.getSize());

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto index = static_cast<size_t> (i);

        if (std::abs (parameters[i]->getValue() - values[index]) > 1.0e-6f)
        {
            std::fprintf (stderr, "%s: saved %.9g, restored %.9g\n", parameters[i]->getName (64).toRawUTF8(),
                          (double) values[index], (double) parameters[i]->getValue());
            fail ("restored parameters match the saved ones");
        }
    }

    const auto resaved = stateOf (processor);
    const auto savedXml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    const auto resavedXml = juce::AudioProcessor::getXmlFromBinary (resaved.getData(), (int) resaved.getSize());
    // Compared as XML rather than bytes, because numbers may differ by a rounding step. The
    // processor is left in the restored state.
    check (savedXml != nullptr && resavedXml != nullptr && sameState (*savedXml, *resavedXml),
           "a restored state saves the same state again");
}

namespace
{
    constexpr double processingSampleRate = 48000.0;
    constexpr int blockSize = 512;
} // namespace

void prepareForProcessing (SLVX4820AudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (processingSampleRate, blockSize);
    processor.prepareToPlay (processingSampleRate, blockSize);
}

void checkProcessing (SLVX4820AudioProcessor& processor)
{
    juce::AudioBuffer<float> block (processor.getTotalNumInputChannels(), blockSize);
    // The fixed seed gives the same block each time, so a failure can be repeated.
    juce::Random random (1);

    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, i % 97 == 5 ? std::numeric_limits<float>::quiet_NaN() : 2.0f * random.nextFloat() - 1.0f);

    juce::MidiBuffer midi;
    processor.processBlock (block, midi);

    // Tone/saturation limits to +-8, the output trim adds up to +24 dB; the dry input is +-1.
    const auto bound = 8.0f * std::pow (10.0f, 24.0f / 20.0f) * 1.0001f;

    // 24 dB is a factor of about 15.85, so the bound is about 126.8, with a small margin for
    // rounding.
    for (int c = 0; c < processor.getTotalNumOutputChannels(); ++c)
        for (int i = 0; i < blockSize; ++i)
            check (std::isfinite (block.getSample (c, i)) && std::abs (block.getSample (c, i)) <= bound,
                   "processed output finite and within the chain's limits");
}

} // namespace selvane::fuzz
