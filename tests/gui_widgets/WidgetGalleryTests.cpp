/*
 * Lays out the custom widgets in several states on one component, saves it as a picture, and then
 * checks that the knobs painted something. The constructor builds the widgets and leaves two knobs
 * pressed, paint draws the ground and an imitation popup menu behind them, and the destructor ends
 * the presses. Widgets that show text share one fonts object, which has to outlive them.
 */
#include "gui_support/GuiTestSupport.h"
#include "ui/style/VintageFonts.h"
#include "ui/style/VintageLookAndFeel.h"
#include "ui/widgets/ClipLamp.h"
#include "ui/widgets/FilmstripKnob.h"
#include "ui/widgets/GrStepLamps.h"
#include "ui/widgets/SegmentSwitch.h"
#include "ui/widgets/StencilToggle.h"

#include <SLVX4820UiAssets.h>
#include <gtest/gtest.h>

namespace
{

namespace gui = slvx4820::test::gui;
namespace ui = slvx4820::ui;

// Returns an invalid image for an unknown name; loadFrom gives the same result for data it cannot
// decode.
juce::Image embeddedImage (const char* name)
{
    int size = 0;
    const auto* data = SLVX4820UiAssets::getNamedResource (name, size);
    return data != nullptr ? juce::ImageFileFormat::loadFrom (data, static_cast<size_t> (size)) : juce::Image();
}

/** Every widget in its vector form and a few states, on a panel-coloured ground, for a person
    to look at. */
class WidgetGallery : public juce::Component
{
public:
    WidgetGallery()
    {
        setSize (640, 420);

        const auto addToggle = [this] (const juce::String& text, bool lamp, bool on, bool warning, bool enabled, juce::Rectangle<int> bounds)
        {
            // The vector owns the widget through a pointer, so this reference and the parent's
            // child pointer stay valid when a later emplace_back makes the vector grow.
            auto& toggle = *toggles.emplace_back (std::make_unique<ui::StencilToggle> (text, lamp, &fonts));
            toggle.setToggleState (on, juce::dontSendNotification);
            toggle.setWarningState (warning);
            toggle.setEnabled (enabled);
            toggle.setBounds (bounds);
            addAndMakeVisible (toggle);
        };

        addToggle ("In", true, false, false, true, { 20, 20, 80, 34 });
        addToggle ("In", true, true, false, true, { 110, 20, 80, 34 });
        addToggle ("Ext SC", true, true, true, true, { 200, 20, 100, 34 });
        // The text holds a character outside ASCII, so it has to be decoded as UTF-8 explicitly.
        addToggle (juce::String::fromUTF8 ("Ø Polarity"), false, false, false, true, { 310, 20, 120, 34 });
        addToggle ("Bypass", true, true, false, false, { 440, 20, 100, 34 });
        addToggle ("Program-dependent release", true, false, false, true, { 550, 20, 80, 34 });

        const auto addSwitch = [this] (const juce::StringArray& labels, int selected, bool vertical, float chipHeight, juce::Rectangle<int> bounds)
        {
            auto& segments = *switches.emplace_back (std::make_unique<ui::SegmentSwitch> (labels, &fonts));
            segments.vertical = vertical;
            segments.chipHeight = chipHeight;
            segments.setSelectedIndex (selected, juce::dontSendNotification);
            segments.setBounds (bounds);
            addAndMakeVisible (segments);
        };

        addSwitch ({ "Expand", "Gate" }, 1, false, 26.0f, { 20, 80, 160, 34 });
        addSwitch ({ "FET", "Tube", "VCA" }, 0, false, 26.0f, { 200, 80, 180, 34 });
        addSwitch ({ "-12dB", "-18dB" }, 0, false, 20.0f, { 400, 80, 130, 28 });
        addSwitch ({ "Noble", "Consl", "Pure" }, 2, true, 26.0f, { 20, 130, 80, 110 });
        addSwitch ({ "A", "B" }, 1, false, 26.0f, { 120, 130, 70, 34 });

        for (int i = 0; i < 2; ++i)
        {
            auto& lamp = *clipLamps.emplace_back (std::make_unique<ui::ClipLamp>());
            lamp.setLit (i == 1);
            lamp.setBounds (210 + 40 * i, 130, 30, 30);
            addAndMakeVisible (lamp);
        }

        stepLamps.setBounds (300, 130, 100, 52);
        stepLamps.setGainReductionDb (3.2f, true);
        addAndMakeVisible (stepLamps);

        glowLamps.lampsOnly = true;
        glowLamps.setBounds (420, 130, 64, 24);
        glowLamps.setGainReductionDb (7.0f, true);
        addAndMakeVisible (glowLamps);

        presetBox.addItem ("Vocal Glue", 1);
        presetBox.setSelectedId (1, juce::dontSendNotification);
        presetBox.setLookAndFeel (&lookAndFeel);
        presetBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xffe9e2d2));
        presetBox.setBounds (120, 200, 200, 32);
        addAndMakeVisible (presetBox);

        const auto filmstrip = embeddedImage ("knob_input_trim_db_png");
        const std::vector<int> frameMap (ui::layout3d::knobFrameMap.begin(), ui::layout3d::knobFrameMap.end());

        for (int i = 0; i < 4; ++i)
        {
            auto& knob = *knobs.emplace_back (std::make_unique<ui::FilmstripKnob> (filmstrip, ui::layout3d::knobSourceFrames, frameMap));
            knob.setRange (0.0, 1.0);
            // The values are 0, 1/3, 2/3 and 1, which shows both ends of the range and two
            // positions between them. Dividing by 3.0 avoids integer division, which would give 0
            // for the first three knobs.
            knob.setValue (i / 3.0, juce::dontSendNotification);
            knob.setBounds (20 + 90 * i, 270, 80, 80);
            addAndMakeVisible (knob);
        }

        // (40, 40) is the centre of an 80 pixel knob. Neither press below is followed by a
        // release, so the last two knobs are still held when the picture is taken.
        knobs.back()->setName ("sat.driveDb");
        gui::mouseDown (*knobs.back(), { 40.0f, 40.0f }); // hover ring while dragging
        knobs[2]->mouseDown (gui::mouseEvent (*knobs[2], { 40.0f, 40.0f }));
    }

    // The presses made in the constructor are still open, so they are ended while the knobs exist.
    // The combo box does not own its look and feel and lets go of it here, before the members are
    // destroyed.
    ~WidgetGallery() override
    {
        for (auto& knob : knobs)
            knob->finishDrag();

        presetBox.setLookAndFeel (nullptr);
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colour (0xffa8a292));

        // A popup menu drawn by the look and feel, item by item.
        const juce::Rectangle<int> menu (400, 200, 220, 200);
        juce::PopupMenu::Options options;
        juce::Graphics::ScopedSaveState state (g);
        // With the origin moved, the calls below use coordinates local to the menu. Children paint
        // over their parent, so the menu sits where no widget is placed, from (400, 200) to (620,
        // 400).
        g.setOrigin (menu.getPosition());
        lookAndFeel.drawPopupMenuBackgroundWithOptions (g, menu.getWidth(), menu.getHeight(), options);

        lookAndFeel.drawPopupMenuSectionHeaderWithOptions (g, { 0, 4, 220, 22 }, "factory", options);

        struct Row { const char* text; bool ticked, enabled, highlighted, separator; };
        const Row rows[] = { { "Default", true, true, false, false }, { "Vocal Glue", false, true, true, false },
                             { "Drum Bus Punch with a very long name", false, true, false, false }, { "", false, true, false, true },
                             { "Disabled ticked", true, false, false, false }, { "Save preset...", false, true, false, false } };
        // The header ends at 4 + 22 = 26. Five rows of 26 and a separator of 10 then bring y to 28
        // + 130 + 10 = 168, inside the 200 pixel menu.
        auto y = 28;

        for (const auto& row : rows)
        {
            juce::PopupMenu::Item item (row.text);
            item.isTicked = row.ticked;
            item.isEnabled = row.enabled;
            item.isSeparator = row.separator;
            const auto height = row.separator ? 10 : 26;
            lookAndFeel.drawPopupMenuItemWithOptions (g, { 0, y, 220, height }, row.highlighted, item, options);
            y += height;
        }
    }

    // fonts and lookAndFeel come first because members below are given pointers to them, and
    // destruction runs in reverse order.
    ui::VintageFonts fonts;
    ui::VintageLookAndFeel lookAndFeel { &fonts };
    std::vector<std::unique_ptr<ui::StencilToggle>> toggles;
    std::vector<std::unique_ptr<ui::SegmentSwitch>> switches;
    std::vector<std::unique_ptr<ui::ClipLamp>> clipLamps;
    ui::GrStepLamps stepLamps { &fonts };
    ui::GrStepLamps glowLamps { &fonts };
    juce::ComboBox presetBox;
    std::vector<std::unique_ptr<ui::FilmstripKnob>> knobs;
};

TEST (WidgetGalleryScreenshot, EveryWidgetDrawsItself)
{
    WidgetGallery gallery;
    juce::Image picture;
    const auto file = gui::saveScreenshot (gallery, "widgets_gallery", &picture);
    EXPECT_TRUE (file.existsAsFile());

    // Every knob drew its filmstrip: the knob centres are not the ground colour.
    const auto ground = juce::Colour (0xffa8a292);
    // A knob that is able to draw frames could still have painted nothing, so its centre pixel is
    // compared too. ground has to match the fill colour in paint, and the knob bounds serve
    // directly as picture coordinates, so the picture must be at the gallery's own scale.
    for (const auto& knob : gallery.knobs)
    {
        EXPECT_TRUE (knob->canDrawFrames());
        EXPECT_NE (picture.getPixelAt (knob->getBounds().getCentreX(), knob->getBounds().getCentreY()), ground);
    }
}

} // namespace
