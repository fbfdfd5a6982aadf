/*
 * Forwards calls to a live EqAnalyzer so tests can check its state and geometry without widening
 * its public interface. Nothing is cached: each getter reads the analyzer at the moment of the
 * call, and the hit tests and coordinate conversions run the component's own code. Reaching
 * private members depends on friendship, which is tied to this struct's name and namespace.
 */
#pragma once

#include "ui/analyzer/EqAnalyzer.h"

namespace slvx4820::ui
{

/** Read access to the analyzer's private state for the tests, plus its timer step and the
    spectrum levels, which the tests may set. */
struct EqAnalyzerInspector
{
    explicit EqAnalyzerInspector (EqAnalyzer& a) : analyzer (a) {}

    bool capturing() const { return analyzer.capturing; }
    bool timerRunning() const { return analyzer.isTimerRunning(); }
    float dbRange() const { return analyzer.dbRange; }
    float maxFrequencyHz() const { return analyzer.maxFrequencyHz; }
    int gestureBand() const { return analyzer.gestureBand; }
    int gestureFilter() const { return analyzer.gestureFilter; }
    int dragBand() const { return analyzer.dragBand; }
    int dragFilter() const { return analyzer.dragFilter; }
    // -1 means no band is hovered; the workspace test expects 0 with the pointer on the LF handle.
    int hoverBand() const { return analyzer.hoverBand; }
    int hoverFilter() const { return analyzer.hoverFilter; }
    const OutputSpectrum& spectrum() const { return analyzer.spectrum; }
    const ResponseCurves& curves() const { return analyzer.curves; }
    const juce::Image& backgroundImage() const { return analyzer.backgroundImage; }
    // The cast only silences the sign conversion, so m must already be a valid, non-negative
    // index.
    const juce::Path& curvePath (int m) const { return analyzer.curvePaths[(size_t) m]; }
    const juce::Path& dashedPath (int m) const { return analyzer.dashedPaths[(size_t) m]; }
    std::array<juce::Point<float>, 4> handleCentres() const { return analyzer.handleCentres(); }
    juce::Point<float> bandAnchor (int b) const { return analyzer.bandAnchor (b); }
    float xForFrequency (float hz) const { return analyzer.xForFrequency (hz); }
    float frequencyForX (float x) const { return analyzer.frequencyForX (x); }
    float filterTabCentre (int i) const { return analyzer.filterTabCentre (i); }
    int hitBand (juce::Point<float> p) const { return analyzer.hitBand (p); }
    int hitFilter (juce::Point<float> p) const { return analyzer.hitFilter (p); }
    // Runs one timer step synchronously, so a test needn't wait for the message loop.
    void tick() { analyzer.timerCallback(); }

    /** The spectrum levels to set by hand; call spectrumChanged() afterwards. */
    OutputSpectrum& spectrumToSet() { return analyzer.spectrum; }
    // Only raises the flag; nothing is rebuilt within this call.
    void spectrumChanged() { analyzer.spectrumDirty = true; }
    const juce::Path& spectrumLine() const { return analyzer.spectrumLine; }

    // Not owned: the analyzer must outlive the inspector.
    EqAnalyzer& analyzer;
};

} // namespace slvx4820::ui
