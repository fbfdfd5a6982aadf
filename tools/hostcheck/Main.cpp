// selvane-hostcheck: loads a VST3 bundle as a host does and prints what the host sees, then
// runs a few blocks of audio through it. Exit code 0 when the bundle loaded and processed
// audio with finite output, 1 when it did not, 2 on wrong usage.

#include "tools/hosting/AudioRun.h"
#include "tools/hosting/HostReport.h"
#include "tools/hosting/HostedBundle.h"

#include <iostream>

namespace
{

int check (const juce::File& bundle)
{
    std::cout << "Host check of " << bundle.getFullPathName() << "\n";

    juce::String error;
    auto hosted = slvx4820::hosting::HostedBundle::load (bundle, error);

    if (hosted == nullptr)
    {
        std::cout << "FAILED: could not load the bundle: " << error << "\n";
        return 1;
    }

    const auto report = slvx4820::hosting::HostReport::capture (*hosted);
    std::cout << report.toText();

    const slvx4820::hosting::AudioRun::Settings settings;
    const auto run = slvx4820::hosting::AudioRun::processSine (hosted->getInstance(), settings);

    if (! run.processed)
    {
        std::cout << "FAILED: no audio was processed: " << run.error << "\n";
        return 1;
    }

    std::cout << "  " << juce::String ("audio:").paddedRight (' ', 12)
              << settings.numBlocks << " blocks of " << settings.blockSize << " samples at " << settings.sampleRate
              << " Hz, " << run.numInputChannels << " in / " << run.numOutputChannels << " out, peak in "
              << juce::Decibels::toString (juce::Decibels::gainToDecibels (run.inputPeak), 1) << ", peak out "
              << juce::Decibels::toString (juce::Decibels::gainToDecibels (run.outputPeak), 1) << "\n";

    if (! run.allFinite)
    {
        std::cout << "FAILED: the output holds non-finite samples\n";
        return 1;
    }

    std::cout << "OK: a block of audio was processed\n";
    return 0;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: selvane-hostcheck <path to a .vst3 bundle>\n";
        return 2;
    }

    // JUCE's VST3 hosting runs on the message thread: this thread.
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    const auto bundle = juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1]));
    return check (bundle);
}
