#pragma once

#include "plugin/PluginProcessor.h"
#include "ui/analyzer/EqCurveMaths.h"
#include "ui/analyzer/OutputSpectrum.h"
#include "ui/style/VintageFonts.h"
#include "ui/workspace/InputFilterControls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace slvx4820::ui
{

//==============================================================================
/** The EQ analyzer: the output spectrum with the combined response of the input filters and
    the four-band EQ, as a small button-like plot on the panel (compact) or as a large editable
    plot inside the EQ workspace (expanded).

    While it is showing on screen it switches the processor's analyzer producer on and reads up
    to five frames per 30 Hz tick; when it is hidden (itself or any ancestor) or destroyed the
    producer is switched off. In the expanded form its band handles and filter tabs edit the EQ
    and the input filters, each edit one host gesture inside a named undo step.

    The implementation is split by concern:
      EqAnalyzer.cpp          state, parameters, curves, capture and life cycle
      EqAnalyzerDrawing.cpp   painting
      EqAnalyzerEditing.cpp   mouse editing, gestures and parameter writes
*/
class EqAnalyzer : public juce::Component,
                   private juce::Timer,
                   private juce::ComponentListener,
                   public juce::SettableTooltipClient
{
public:
    //==============================================================================
    static inline const juce::Colour amber { 0xffe6b55e };
    static inline const juce::Colour spectrumColour { 0xff92aaa0 };
    static inline const juce::Colour labelColour { 0xffb5b3a4 };
    static inline const std::array<juce::Colour, 3> modeColours { juce::Colour (0xffc49178),
                                                                   juce::Colour (0xff86a8a3),
                                                                   juce::Colour (0xffa19bb8) };
    static constexpr std::array<const char*, 4> bandNames { "LF", "LMF", "HMF", "HF" };
    static constexpr std::array<const char*, 2> filterNames { "HPF", "LPF" };
    static constexpr std::array<const char*, 3> modeNames { "NOBLE", "CONSOLE", "PURE" };

    //==============================================================================
    explicit EqAnalyzer (SLVX4820AudioProcessor& processorToUse);
    ~EqAnalyzer() override;

    /** Switches between the compact form (a button on the panel) and the expanded, editable form. */
    void setExpanded (bool shouldBeExpanded);

    /** Re-reads the parameters and the analyzer sample rate; true when the curves changed. */
    bool updateParameters();

    /** Recomputes the curves and their paths when responsesDirty is set. */
    void rebuildResponses();

    /** "80 Hz", "2.70 kHz", "12.0 kHz" (decimal point whatever the locale). */
    static juce::String formatHz (float hz);

    /** The plot area in local coordinates. */
    juce::Rectangle<float> plotBounds() const;

    //==============================================================================
    /** Called by a click or an accessibility press on the compact analyzer. */
    std::function<void()> onClick;

    /** Also draw the other two EQ characters (expanded form); set responsesDirty after a change. */
    bool compareCurves = false;

    /** The curves must be recomputed. */
    bool responsesDirty = true;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics&) override;
    bool keyPressed (const juce::KeyPress&) override;
    void resized() override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    friend struct EqAnalyzerInspector;   // read-only access for the tests

    //==============================================================================
    void componentVisibilityChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;
    void timerCallback() override;

    //==============================================================================
    // Geometry and curves
    float xForFrequency (float hz) const;
    float frequencyForX (float x) const;
    float yForDb (float db) const;
    float yForLevel (float levelDb) const;
    float filterTabCentre (int filter) const;
    float filterReferenceHz (int filter) const;
    juce::Point<float> bandAnchor (int band) const;
    std::array<juce::Point<float>, 4> handleCentres() const;
    void rebuildResponsePaths();
    void updateCaptureState();
    void observeParents();
    void stopObservingParents();
    void endInteraction();
    void closeFrequencyEditors();

    //==============================================================================
    // Editing
    int hitFilter (juce::Point<float>) const;
    int hitBand (juce::Point<float>) const;
    void dragInputFilter (const juce::MouseEvent&);
    float gainForResponse (slvx4820::dsp::MusicalEqParameters, size_t band, float deltaDb) const;
    static bool wouldChange (const juce::RangedAudioParameter&, float plain);
    static void setPlain (juce::RangedAudioParameter&, float plain);
    void shieldFromSecondClick (juce::Component& newParent);
    void beginGesture (int band, bool isQ);
    void beginFilterGesture (int filter);
    void endGesture();

    //==============================================================================
    // Drawing
    void drawCachedBackground (juce::Graphics&, juce::Rectangle<float> bounds, juce::Rectangle<float> plot);
    void drawGrid (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawHeadings (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawSpectrum (juce::Graphics&, juce::Rectangle<float> plot);
    void drawResponses (juce::Graphics&, juce::Rectangle<float> plot) const;
    void drawFilterGuides (juce::Graphics&) const;
    void drawBandHandles (juce::Graphics&) const;
    void drawFilterHandles (juce::Graphics&) const;

    //==============================================================================
    SLVX4820AudioProcessor& processor;
    VintageFonts fonts;
    InputFilterControls filterControls { processor, fonts };
    OutputSpectrum spectrum;
    SLVX4820AudioProcessor::AnalyzerFrame poppedFrame;
    slvx4820::dsp::MusicalEqParameters eqParameters;
    juce::Image backgroundImage;
    juce::Rectangle<int> backgroundBounds;
    bool backgroundExpanded = false;
    float backgroundDbRange = 0.0f;
    float backgroundMaxHz = 0.0f;
    ResponseCurves curves {};
    std::array<juce::Path, 3> curvePaths;
    std::array<juce::Path, 3> dashedPaths;
    juce::Path spectrumLine, spectrumFill;
    std::vector<juce::Component::SafePointer<juce::Component>> watchedAncestors;
    std::array<juce::RangedAudioParameter*, 4> amountParameters {};
    std::array<juce::RangedAudioParameter*, 4> frequencyParameters {};
    std::array<juce::RangedAudioParameter*, 4> qParameters {};
    std::array<juce::RangedAudioParameter*, 2> filterParameters {};
    std::array<float, 2> filterHz { 0.0f, 0.0f };
    std::array<float, 2> recallHz { 80.0f, 12000.0f };
    juce::Point<float> hoverPosition;
    juce::Point<float> lastDragPosition;
    float dragAmountDb = 0.0f;
    float dragX = 0.0f;
    double lastWheelMs = 0.0;
    int selectedBand = -1;
    int hoverBand = -1;
    int dragBand = -1;
    int gestureBand = -1;
    int hoverFilter = -1;
    int dragFilter = -1;
    int gestureFilter = -1;
    bool gestureIsQ = false;
    bool slope18 = false;
    bool globalBypass = false;
    double sampleRate = 48000.0;
    double lastFrameMs = 0.0;
    double lastTickMs = 0.0;
    float maxFrequencyHz = 20000.0f;
    float dbRange = 18.0f;
    uint64_t lastPrepareGeneration = 0;
    int currentMode = 0;
    bool expanded = false;
    bool capturing = false;
    bool spectrumDirty = true;
    std::unique_ptr<juce::Component> secondClickShield;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EqAnalyzer)
};

} // namespace slvx4820::ui
