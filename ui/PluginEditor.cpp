#include "ui/PluginEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/canvas/Canvas.h"

#include <cmath>

namespace
{
constexpr double aspectRatio = 1584.0 / 840.0;
const juce::Colour backgroundColour { 0xff0b0e0eu };

/** JUCE's tooltip window, after its usual delay, for the controls that carry a tooltip (the EQ
    analyzer, the input-filter row). Where the canvas shows a control's help itself, as a hover
    hint or a knob's value bubble, the tooltip stays away, so no help shows twice. */
class EditorTooltipWindow final : public juce::TooltipWindow
{
public:
    EditorTooltipWindow (juce::Component& parent, slvx4820::ui::detail::Canvas& canvasToAsk)
        : juce::TooltipWindow (&parent),
          canvas (canvasToAsk)
    {
    }

    juce::String getTipFor (juce::Component& component) override
    {
        if (canvas.showsOwnHintFor (component))
            return {};

        return juce::TooltipWindow::getTipFor (component);
    }

private:
    slvx4820::ui::detail::Canvas& canvas;
};
} // namespace

//==============================================================================
class SLVX4820AudioProcessorEditor::Impl : public juce::AsyncUpdater
{
public:
    Impl (SLVX4820AudioProcessorEditor& owner, SLVX4820AudioProcessor& processorToUse)
        : editor (owner),
          processor (processorToUse)
    {
        canvas = std::make_unique<slvx4820::ui::detail::Canvas> (processor,
                                                                  [this] (int percent) { applyScalePercent (percent); });
        editor.addAndMakeVisible (*canvas);
        tooltips = std::make_unique<EditorTooltipWindow> (editor, *canvas);

        constrainer.setFixedAspectRatio (aspectRatio);
        const auto smallest = sizeForScalePercent (minScalePercent);
        const auto largest = sizeForScalePercent (maxScalePercent);
        constrainer.setSizeLimits (smallest.x, smallest.y, largest.x, largest.y);
    }

    ~Impl() override
    {
        // A scale not stored yet is dropped with the window.
        cancelPendingUpdate();
    }

    void handleAsyncUpdate() override
    {
        processor.setUiScalePercent (pendingScalePercent);
    }

    void applyScalePercent (int percent)
    {
        const auto size = sizeForScalePercent (percent);
        editor.setSize (size.x, size.y);
    }

    SLVX4820AudioProcessorEditor& editor;
    SLVX4820AudioProcessor& processor;
    std::unique_ptr<slvx4820::ui::detail::Canvas> canvas;
    std::unique_ptr<EditorTooltipWindow> tooltips; // destroyed before the canvas it asks
    juce::ComponentBoundsConstrainer constrainer;
    int pendingScalePercent = -1;
};

//==============================================================================
juce::Point<int> SLVX4820AudioProcessorEditor::sizeForScalePercent (int percent)
{
    const auto width = percent * panelWidth / 100;
    return { width, aspectHeightForWidth (width) };
}

int SLVX4820AudioProcessorEditor::aspectHeightForWidth (int width)
{
    return static_cast<int> (std::lround (width * static_cast<double> (panelHeight) / panelWidth));
}

SLVX4820AudioProcessorEditor::SLVX4820AudioProcessorEditor (SLVX4820AudioProcessor& processorToUse)
    : juce::AudioProcessorEditor (processorToUse),
      impl (std::make_unique<Impl> (*this, processorToUse)),
      processor (processorToUse)
{
    setOpaque (true);
    // Limits live on the constrainer; setResizeLimits would replace it with the editor's own.
    setConstrainer (&impl->constrainer);
    setResizable (true, true);

    const auto initialSize = sizeForScalePercent (processor.getUiScalePercent());
    setSize (initialSize.x, initialSize.y);
}

SLVX4820AudioProcessorEditor::~SLVX4820AudioProcessorEditor()
{
    // The base keeps a pointer to the constrainer, which goes with the Impl: let go of it first.
    setConstrainer (nullptr);
    impl.reset();
}

void SLVX4820AudioProcessorEditor::parentHierarchyChanged()
{
}

void SLVX4820AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (backgroundColour);
}

void SLVX4820AudioProcessorEditor::resized()
{
    if (impl == nullptr || impl->canvas == nullptr)
        return;

    const auto width = getWidth();
    const auto height = aspectHeightForWidth (width);

    // Within one pixel of the aspect height is accepted as it is.
    if (! adjustingSize && std::abs (getHeight() - height) >= 2)
    {
        const juce::ScopedValueSetter<bool> adjusting (adjustingSize, true);
        setSize (width, height);
        return;
    }

    const auto scale = static_cast<float> (width) / static_cast<float> (panelWidth);
    impl->canvas->setBounds (0, 0, panelWidth, panelHeight);
    impl->canvas->setTransform (juce::AffineTransform::scale (scale));

    // nearbyint rounds halves to even in the default rounding mode.
    const auto percent = juce::jlimit (minScalePercent, maxScalePercent, static_cast<int> (std::nearbyint (scale * 100.0f)));
    impl->canvas->updateSizeBoxForScale (percent);

    if (percent != impl->pendingScalePercent)
    {
        impl->pendingScalePercent = percent;
        impl->triggerAsyncUpdate();
    }
}

//==============================================================================
bool SLVX4820AudioProcessor::hasEditor() const
{
    return true;
}

juce::AudioProcessorEditor* SLVX4820AudioProcessor::createEditor()
{
    return new SLVX4820AudioProcessorEditor (*this);
}
