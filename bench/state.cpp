// Cost of restoring hostile host state (setStateInformation) and of loading hostile user preset
// files (loadUserPreset), at 64 KiB, 256 KiB and 1 MiB (the size limit) of each shape. Read the
// "ms_per_MiB" counter: milliseconds per MiB of input. It must stay about flat from 64 KiB to
// 1 MiB (the cost grows linearly) and keep a 1 MiB input well under a second.
//
// Shapes: elements nested behind a tag that JUCE's parser leaves early (a stray quote or
// apostrophe, a comment or CDATA in the tag); text between every two elements; long runs of
// elements, comments, CDATA sections, attributes of one name, different names, references in
// attribute values (many short values, and one long value with the most references allowed) and
// references in text.

#include "plugin/PluginProcessor.h"
#include "plugin/UntrustedXml.h"
#include "plugin/UserPresetFiles.h"
#include "tests/support/BinaryXmlText.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace
{

constexpr int kibibyte = 1024;

// copyXmlToBinary's magic number, text length and the zero byte behind the text.
constexpr int stateBlobOverhead = 9;

/** head, unit repeated to fill about `bytes`, then tail. */
juce::String repeated (const juce::String& head, const juce::String& unit, const juce::String& tail, int bytes)
{
    const auto fixed = static_cast<int> (head.getNumBytesAsUTF8() + tail.getNumBytesAsUTF8());
    const auto count = std::max (1, (bytes - fixed) / static_cast<int> (unit.getNumBytesAsUTF8()));
    return head + juce::String::repeatedString (unit, count) + tail;
}

/** The inside of a document: where its "PARAMETERS" element opens and closes. */
struct Frame
{
    juce::String head, tail;
};

const Frame stateFrame { "<SLVX4820State schemaVersion=\"2\"><PARAMETERS>", "</PARAMETERS></SLVX4820State>" };
const Frame presetFrame { "<SLVX4820Preset name=\"x\" schemaVersion=\"2\"><PARAMETERS>", "</PARAMETERS></SLVX4820Preset>" };

/** Attributes with names never seen before in this process (each call makes new ones), each
    sorting in front of the ones before it: the order that costs JUCE's name pool most. */
juce::String newAttributeNames (int bytes)
{
    static int generation = 0;
    const auto suffix = juce::String (++generation);
    const auto attributeBytes = static_cast<int> (juce::String (" n00000" + suffix + "=''").getNumBytesAsUTF8());

    // juce::String grows by the appended length only; a stream grows geometrically.
    juce::MemoryOutputStream text;

    for (auto i = bytes / attributeBytes; --i >= 0;)
        text << " n" << juce::String (i).paddedLeft ('0', 5) << suffix << "=''";

    return text.toString();
}

struct Shape
{
    const char* name;
    std::function<juce::String (const Frame& frame, int bytes)> make;
    bool newEveryTime = false;
};

juce::String nestedBehind (const Frame& frame, const char* tagStart, int bytes)
{
    return repeated (frame.head + tagStart, "<b>", {}, bytes);
}

const Shape shapes[] {
    { "nestingBehindQuote", [] (const Frame& f, int bytes) { return nestedBehind (f, "<a \">", bytes); } },
    { "nestingBehindApostrophe", [] (const Frame& f, int bytes) { return nestedBehind (f, "<a '>", bytes); } },
    { "nestingBehindCommentInTag", [] (const Frame& f, int bytes) { return nestedBehind (f, "<a <!-- \" -->", bytes); } },
    { "nestingBehindCdataInTag", [] (const Frame& f, int bytes) { return nestedBehind (f, "<a <![CDATA[ \" ]]>", bytes); } },
    { "textBetweenElements", [] (const Frame& f, int bytes) { return repeated (f.head, "x<a/>", f.tail, bytes); } },
    { "elements", [] (const Frame& f, int bytes) { return repeated (f.head, "<PARAM id=\"tone.drive\" value=\"3\"/>", f.tail, bytes); } },
    { "comments", [] (const Frame& f, int bytes) { return repeated (f.head, "<!-- c -->", f.tail, bytes); } },
    { "cdata", [] (const Frame& f, int bytes) { return repeated (f.head, "<![CDATA[c]]>", f.tail, bytes); } },
    { "attributesOfOneName", [] (const Frame& f, int bytes) { return repeated (f.head + "<PARAM", " a=''", "/>" + f.tail, bytes); } },
    { "newNames", [] (const Frame& f, int bytes) { return f.head + "<PARAM" + newAttributeNames (bytes - 100) + "/>" + f.tail; }, true },
    { "referencesInShortValues", [] (const Frame& f, int bytes)
      {
          const auto value = juce::String::repeatedString ("&amp;", static_cast<int> (slvx4820::maxUntrustedXmlReferencesPerValue));
          return repeated (f.head, "<PARAM id=\"" + value + "\"/>", f.tail, bytes);
      } },
    { "referencesInOneLongValue", [] (const Frame& f, int bytes)
      {
          const auto references = juce::String::repeatedString ("&amp;", static_cast<int> (slvx4820::maxUntrustedXmlReferencesPerValue));
          return repeated (f.head + "<PARAM id=\"", "x", references + "\"/>" + f.tail, bytes);
      } },
    { "referencesInText", [] (const Frame& f, int bytes) { return repeated (f.head + "<PARAM>", "&amp;", "</PARAM>" + f.tail, bytes); } },
};

/** Runs call once per iteration, after prepare (which is not timed), and reports the time the
    calls took as milliseconds per MiB of input. */
void measurePerMebibyte (benchmark::State& state, const std::function<size_t()>& prepare, const std::function<void()>& call)
{
    auto bytes = prepare();
    std::chrono::duration<double, std::milli> spent {};

    for (auto _ : state)
    {
        state.PauseTiming();
        bytes = prepare();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        call();
        spent += std::chrono::steady_clock::now() - start;
    }

    const auto mebibytes = static_cast<double> (bytes) / (1024.0 * 1024.0);
    state.counters["ms_per_MiB"] = spent.count() / (static_cast<double> (state.iterations()) * mebibytes);
}

void restoreHostileState (benchmark::State& state, const Shape& shape)
{
    const auto size = static_cast<int> (state.range (0)) * kibibyte;
    auto processor = std::make_unique<SLVX4820AudioProcessor>();
    juce::MemoryBlock blob;

    const auto prepare = [&]
    {
        if (shape.newEveryTime || blob.isEmpty())
            blob = slvx4820::test::binaryXmlText (shape.make (stateFrame, size - stateBlobOverhead));

        return blob.getSize();
    };

    measurePerMebibyte (state, prepare, [&] { processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize())); });
}

/** Points HOME at a fresh folder for as long as it lives, and removes the folder afterwards. */
struct TemporaryHome
{
    TemporaryHome()
    {
        if (const auto* home = std::getenv ("HOME"))
            previous = home;

        ::setenv ("HOME", folder.getFullPathName().toRawUTF8(), 1);
    }

    ~TemporaryHome()
    {
        if (previous.has_value())
            ::setenv ("HOME", previous->c_str(), 1);
        else
            ::unsetenv ("HOME");

        folder.deleteRecursively();
    }

    std::optional<std::string> previous;
    juce::File folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("slvx4820-bench-home-", {}, false);
};

void loadHostilePreset (benchmark::State& state, const Shape& shape)
{
    const TemporaryHome home;
    const auto size = static_cast<int> (state.range (0)) * kibibyte;
    const auto file = slvx4820::userPresetFolder().getChildFile ("hostile.slvx4820preset");
    file.getParentDirectory().createDirectory();

    auto processor = std::make_unique<SLVX4820AudioProcessor>();
    juce::String error;

    const auto prepare = [&]
    {
        if (shape.newEveryTime || ! file.existsAsFile())
            file.replaceWithText (shape.make (presetFrame, size));

        return static_cast<size_t> (file.getSize());
    };

    measurePerMebibyte (state, prepare, [&] { benchmark::DoNotOptimize (processor->loadUserPreset (file, error)); });
}

void registerBenchmarks()
{
    for (const auto& shape : shapes)
    {
        using Run = void (*) (benchmark::State&, const Shape&);
        const std::pair<const char*, Run> runs[] { { "state/", restoreHostileState }, { "preset/", loadHostilePreset } };

        for (const auto& [kind, run] : runs)
            benchmark::RegisterBenchmark ((juce::String (kind) + shape.name).toRawUTF8(), run, shape)
                ->Arg (64)
                ->Arg (256)
                ->Arg (1024)
                ->Unit (benchmark::kMillisecond);
    }
}

} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    registerBenchmarks();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
