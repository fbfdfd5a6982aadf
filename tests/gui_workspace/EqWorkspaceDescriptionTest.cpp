// The description of the EQ character that the workspace draws beside its character switch,
// read back from the glyphs its paint sends to the renderer.

#include "WorkspaceTestSupport.h"

#include "ui/workspace/EqWorkspace.h"

#include <map>
#include <vector>

namespace
{

using slvx4820::test::embeddedImage;
using slvx4820::ui::EqWorkspace;
namespace gui = slvx4820::test::gui;

/** A software renderer that also notes every glyph drawn through it: its number, its font and
    where it goes (in the coordinates of the drawing call, before the context's transform). */
class GlyphRecorder : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    using juce::LowLevelGraphicsSoftwareRenderer::LowLevelGraphicsSoftwareRenderer;

    struct Glyph
    {
        int number;
        juce::Font font;
        juce::Point<float> origin;
    };

    void drawGlyph (int glyphNumber, const juce::AffineTransform& transform) override
    {
        glyphs.push_back ({ glyphNumber, getFont(), { transform.getTranslationX(), transform.getTranslationY() } });
        juce::LowLevelGraphicsSoftwareRenderer::drawGlyph (glyphNumber, transform);
    }

    std::vector<Glyph> glyphs;
};

/** The printable characters of a font, by glyph number. */
std::map<int, juce::juce_wchar> characterOfGlyph (const juce::Font& font)
{
    juce::String printable;

    for (juce::juce_wchar c = 33; c < 127; ++c)
        printable += juce::String::charToString (c);

    juce::Array<int> numbers;
    juce::Array<float> offsets;
    font.getGlyphPositions (printable, numbers, offsets);

    std::map<int, juce::juce_wchar> characters;

    for (int i = 0; i < numbers.size() && i < printable.length(); ++i)
        characters.emplace (numbers[i], printable[i]);

    return characters;
}

/** The text drawn inside `area`, one entry per baseline from the top, each line's characters
    left to right. Whitespace draws no glyph, so it does not appear. */
juce::StringArray linesDrawnIn (const std::vector<GlyphRecorder::Glyph>& glyphs, juce::Rectangle<float> area, float& fontHeight)
{
    std::map<float, std::map<float, juce::juce_wchar>> lines; // baseline -> x -> character

    for (const auto& glyph : glyphs)
    {
        if (! area.contains (glyph.origin))
            continue;

        const auto characters = characterOfGlyph (glyph.font);
        const auto found = characters.find (glyph.number);
        lines[glyph.origin.y][glyph.origin.x] = found != characters.end() ? found->second : juce::juce_wchar ('?');
        fontHeight = glyph.font.getHeight();
    }

    juce::StringArray result;

    for (const auto& [baseline, line] : lines)
    {
        juce::String text;

        for (const auto& [x, character] : line)
            text += juce::String::charToString (character);

        result.add (text);
    }

    return result;
}

struct CharacterDescription
{
    float mode;
    const char* label;
    std::vector<const char*> lines; // as drawn: one line per entry, without the spaces
};

void PrintTo (const CharacterDescription& c, std::ostream* os) { *os << c.label; }

class WorkspaceDescription : public slvx4820::test::ProcessorFixture,
                             public ::testing::WithParamInterface<CharacterDescription>
{
protected:
    WorkspaceDescription() { workspace.setBounds (0, 52, 1584, 788); }

    slvx4820::ui::VintageFonts fonts;
    EqWorkspace workspace { *processor, fonts, [] (const char* name) { return embeddedImage (name); } };
};

TEST_P (WorkspaceDescription, TheSelectedCharacterIsDescribedBesideTheSwitch)
{
    const auto& c = GetParam();

    // Arrive from another character, so that the description has to follow the change.
    setFromHost ("eq.mode", c.mode == 0.0f ? 1.0f : 0.0f);
    setFromHost ("eq.mode", c.mode);

    juce::Image picture (juce::Image::ARGB, workspace.getWidth(), workspace.getHeight(), true);
    GlyphRecorder recorder (picture);
    {
        juce::Graphics g (recorder);
        workspace.paintEntireComponent (g, true);
    }

    gui::saveScreenshot (workspace, juce::String ("eq_workspace_description_") + c.label);

    // The description box, in panel coordinates, right of the character switch.
    float fontHeight = 0.0f;
    const auto lines = linesDrawnIn (recorder.glyphs, { 1253.0f, 381.0f, 176.0f, 63.0f }, fontHeight);

    juce::StringArray expected;

    for (const auto* line : c.lines)
        expected.add (line);

    EXPECT_EQ (lines.joinIntoString (" | "), expected.joinIntoString (" | "));
    EXPECT_FLOAT_EQ (fontHeight, 14.5f);

    const auto& modeSwitch = dynamic_cast<slvx4820::ui::SegmentSwitch&> (*gui::findByName (workspace, "Expanded EQ character"));
    EXPECT_EQ (modeSwitch.getSelectedIndex(), juce::roundToInt (c.mode));
}

// "Broad curves" over "with gentle interaction", "Bell width tightens" over "with stronger
// gain", "Direct shelves" over "and independent bells".
INSTANTIATE_TEST_SUITE_P (Characters, WorkspaceDescription,
                          ::testing::Values (CharacterDescription { 0.0f, "Noble", { "Broadcurves", "withgentleinteraction" } },
                                             CharacterDescription { 1.0f, "Console", { "Bellwidthtightens", "withstrongergain" } },
                                             CharacterDescription { 2.0f, "Pure", { "Directshelves", "andindependentbells" } }),
                          [] (const auto& info) { return std::string (info.param.label); });

} // namespace
