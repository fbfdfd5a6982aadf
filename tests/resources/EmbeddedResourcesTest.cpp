/*
 * Holds the resources compiled into SLVX4820UiAssets and SLVX4820Assets to a table written out by
 * hand. expectedImages() is the centre: it feeds the decoding test one picture at a time,
 * filmstrips() narrows it for the corner test, and the table test compares its names with the
 * embedded list. The decoding test looks at the same bytes twice, through the raw PNG header
 * fields and through JUCE's loader. The other tests cover lookups that must fail, original file
 * names, and the fonts with their licence. They share constants and helpers but no changing state,
 * so their order does not matter.
 */
#include "SLVX4820Assets.h"
#include "SLVX4820UiAssets.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// What the editor expects of every image: name, pixel size, alpha and frame count.

struct ExpectedImage
{
    std::string name;
    int width = 0;
    int height = 0;
    bool alpha = false;
    int frames = 1;
};

// Built in groups that share a size, and the groups add up to 81: panel and needle 2, knobs 22 + 4
// + 3 + 3, toggles 8 x 3, switch positions 2 + 3 + 2 + 3, workspace art 1 + 3 + 9. A picture added
// to the assets or dropped from them needs a change here and in the counts of 81 below.
std::vector<ExpectedImage> expectedImages()
{
    std::vector<ExpectedImage> list;
    auto add = [&list] (std::string name, int w, int h, bool alpha, int frames = 1)
    { list.push_back ({ name + "_png", w, h, alpha, frames }); };

    add ("panel_3d", 1600, 850, false);
    // 120 frames of 160 x 116 stacked from top to bottom: 120 * 116 = 13920.
    add ("meter_gr_needle", 160, 13920, true, 120);

    for (auto* name : { "comp_makeup_db", "comp_mix", "comp_sc_gain_db", "comp_sc_hpf_hz", "comp_shared_attack_ms",
                        "comp_shared_ratio", "comp_shared_release_ms", "eq_air_frequency", "eq_body_frequency",
                        "eq_body_q", "eq_focus_frequency", "eq_focus_q", "eq_foundation_frequency", "gate_attack_ms",
                        "gate_hold_ms", "gate_range_db", "gate_release_ms", "gate_sc_hpf_hz", "gate_sc_lpf_hz",
                        "input_hpf_hz", "input_lpf_hz", "sat_character" })
        add (std::string ("knob_") + name, 100, 7300, true, 73);

    for (auto* name : { "air", "body", "focus", "foundation" })
        add (std::string ("knob_eq_") + name + "_amount_db", 132, 9636, true, 73);

    for (auto* name : { "comp_threshold_db", "gate_threshold_db", "tone_tilt_db" })
        add (std::string ("knob_") + name, 180, 13140, true, 73);

    add ("knob_input_trim_db", 224, 16352, true, 73);
    add ("knob_output_trim_db", 168, 12264, true, 73);
    // Frames need not be square: 12702 / 73 gives 174 rows for a width of 210.
    add ("knob_sat_drive_db", 210, 12702, true, 73);

    const std::pair<const char*, int> toggles[] = { { "gate_in", 45 }, { "eq_in", 45 },        { "comp_in", 44 },
                                                    { "ext_sc", 64 },  { "pre_eq", 65 },       { "auto_release", 64 },
                                                    { "polarity", 71 }, { "key_listen", 52 } };
    for (auto& [id, width] : toggles)
        for (auto* state : { "off", "on", "pressed" })
            add (std::string ("button_") + id + "_" + state, width, 44, true);

    const struct
    {
        const char* id;
        int width, height, count;
    } switches[] = { { "gate_mode", 111, 44, 2 }, { "comp_mode", 148, 44, 3 }, { "slope", 82, 44, 2 }, { "eq_mode", 47, 84, 3 } };
    // Each position is a picture of its own, numbered from 0, so the frame count stays 1 and
    // filmstrips() leaves these out.
    for (auto& s : switches)
        for (int i = 0; i < s.count; ++i)
            add (std::string ("button_") + s.id + "_" + std::to_string (i), s.width, s.height, true);

    add ("eq_workspace_panel", 3200, 1700, false);
    for (int i = 0; i < 3; ++i)
        add ("eq_workspace_mode_" + std::to_string (i), 240, 276, false);

    const std::pair<const char*, int> buttons[] = { { "back", 268 }, { "compare", 248 }, { "in", 160 } };
    for (auto& [id, width] : buttons)
        for (auto* state : { "off", "on", "pressed" })
            add (std::string ("eq_workspace_") + id + "_" + state, width, 84, false);

    return list;
}

//==============================================================================
// PNG header fields, read straight from the bytes.

uint32_t readBigEndian (const unsigned char* p)
{
    // Each byte is widened before its shift: a plain byte promotes to signed int, where 0x80 or
    // more shifted by 24 would reach the sign bit. The bytes 0, 0, 6, 0x40 give 6 * 256 + 64 =
    // 1600.
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

constexpr unsigned char pngSignature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
// An IEND chunk has no payload, so its length, type and checksum are the same 12 bytes in any PNG.
constexpr unsigned char iendChunk[] = { 0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xae, 0x42, 0x60, 0x82 };

struct PngHeader
{
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

// Data that is too short or not a PNG gives a header of zeros, which then fails the caller's size
// checks.
PngHeader readPngHeader (const char* data, int size)
{
    PngHeader header;
    const auto* bytes = reinterpret_cast<const unsigned char*> (data);

    // 33 bytes are the 8 of the signature plus the whole IHDR chunk: length 4, type 4, payload 13,
    // checksum 4. The size test comes first so that neither the comparisons nor the reads below
    // leave the data.
    if (size < 33 || std::memcmp (bytes, pngSignature, 8) != 0 || std::memcmp (bytes + 12, "IHDR", 4) != 0)
        return header;

    // The payload starts at 8 + 4 + 4 = 16. Bytes 26 and 27, the compression and filter methods,
    // are passed over.
    header.width = readBigEndian (bytes + 16);
    header.height = readBigEndian (bytes + 20);
    header.bitDepth = bytes[24];
    header.colourType = bytes[25];
    header.interlace = bytes[28];
    return header;
}

/** The hash the lookup switches on: h = h * 31 + c over the signed bytes, modulo 2^32. */
uint32_t resourceHash (const char* name)
{
    // "ab" gives 97 * 31 + 98 = 3105. The cast through signed char extends the sign, so a byte of
    // 0xc3 adds 0xffffffc3 and not 0xc3; for ASCII names it makes no difference.
    uint32_t h = 0;
    for (; *name != 0; ++name)
        h = h * 31u + (uint32_t) (int32_t) (signed char) *name;
    return h;
}

std::string originalNameFor (const std::string& resourceName)
{
    // Cuts four characters without checking that they are "_png", so it suits only names that end
    // that way: "panel_3d_png" becomes "panel_3d.png".
    return resourceName.substr (0, resourceName.size() - 4) + ".png";
}

//==============================================================================
class EmbeddedImage : public ::testing::TestWithParam<ExpectedImage>
{
};

TEST_P (EmbeddedImage, DecodesToTheStatedSizeColourTypeAndFrames)
{
    const auto& expected = GetParam();
    // Starts below zero, so a lookup that left the size alone would fail the check below.
    int size = -1;
    const auto* data = SLVX4820UiAssets::getNamedResource (expected.name.c_str(), size);

    ASSERT_NE (data, nullptr) << expected.name;
    ASSERT_GT (size, 0);

    const auto header = readPngHeader (data, size);
    EXPECT_EQ (header.width, (uint32_t) expected.width);
    EXPECT_EQ (header.height, (uint32_t) expected.height);
    EXPECT_EQ (header.bitDepth, 8);
    EXPECT_EQ (header.colourType, expected.alpha ? 6 : 2) << "6 = RGBA, 2 = RGB";
    EXPECT_EQ (header.interlace, 0);
    // With a remainder, a frame's top row worked out by division would drift further off with each
    // frame.
    EXPECT_EQ (expected.height % expected.frames, 0);

    // Decoding also goes through the compressed rows, which the header checks do not touch.
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), expected.width);
    EXPECT_EQ (image.getHeight(), expected.height);
    EXPECT_EQ (image.hasAlphaChannel(), expected.alpha);
}

// GoogleTest wants parameter names that are unique and made of letters, digits and underscores;
// the resource names are both.
INSTANTIATE_TEST_SUITE_P (AllImages, EmbeddedImage, ::testing::ValuesIn (expectedImages()),
                          [] (const auto& test) { return test.param.name; });

// Keeps the 32 knobs and the needle; a single picture has no frames to step through.
std::vector<ExpectedImage> filmstrips()
{
    std::vector<ExpectedImage> list;
    for (auto& e : expectedImages())
        if (e.frames > 1)
            list.push_back (e);
    return list;
}

class EmbeddedFilmstrip : public ::testing::TestWithParam<ExpectedImage>
{
};

TEST_P (EmbeddedFilmstrip, FramesAreTransparentAtTheCorners)
{
    const auto& expected = GetParam();
    int size = 0;
    const auto* data = SLVX4820UiAssets::getNamedResource (expected.name.c_str(), size);
    const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
    // Needed before the pixel reads: JUCE answers transparent for coordinates outside an image, so
    // a null image would pass the corner checks.
    ASSERT_TRUE (image.isValid());

    // The frames are composited over the panel: a knob or needle frame drawn onto an opaque
    // background would hide the panel's scale around it.
    const auto frameHeight = expected.height / expected.frames;
    // First, middle and last: 0, 36 and 72 of 73 frames, or 0, 60 and 119 of 120.
    for (auto frame : { 0, expected.frames / 2, expected.frames - 1 })
    {
        const auto top = frame * frameHeight;
        EXPECT_EQ (image.getPixelAt (0, top).getAlpha(), 0) << expected.name << " frame " << frame;
        EXPECT_EQ (image.getPixelAt (expected.width - 1, top).getAlpha(), 0) << expected.name << " frame " << frame;
    }
}

INSTANTIATE_TEST_SUITE_P (Filmstrips, EmbeddedFilmstrip, ::testing::ValuesIn (filmstrips()),
                          [] (const auto& test) { return test.param.name; });

//==============================================================================
TEST (UiAssetTables, HoldExactlyTheEditorImagesSortedByName)
{
    ASSERT_EQ (SLVX4820UiAssets::namedResourceListSize, 81);

    std::set<std::string> expectedNames;
    for (auto& e : expectedImages())
        expectedNames.insert (e.name);
    // A set drops repeats, so this size also shows that no name is written twice in
    // expectedImages().
    ASSERT_EQ (expectedNames.size(), 81u);

    std::set<std::string> listed;
    for (int i = 0; i < SLVX4820UiAssets::namedResourceListSize; ++i)
    {
        const std::string name = SLVX4820UiAssets::namedResourceList[i];
        listed.insert (name);
        EXPECT_EQ (SLVX4820UiAssets::originalFilenames[i], originalNameFor (name));

        if (i > 0)
        {
            // Strictly less, so a name listed twice fails here as well as one out of order.
            EXPECT_LT (std::strcmp (SLVX4820UiAssets::namedResourceList[i - 1], name.c_str()), 0)
                << "not in byte order at " << name;
        }
    }

    EXPECT_EQ (listed, expectedNames);
}

// A set keeps one entry per value, so its size falls below the number of names as soon as two of
// them collide, and a switch on the hash could not tell those two apart. Each namespace has its
// own lookup, so fonts and images are counted separately.
TEST (UiAssetTables, EveryNameHasItsOwnHash)
{
    std::set<uint32_t> hashes;
    for (int i = 0; i < SLVX4820UiAssets::namedResourceListSize; ++i)
        hashes.insert (resourceHash (SLVX4820UiAssets::namedResourceList[i]));
    EXPECT_EQ (hashes.size(), 81u);

    std::set<uint32_t> fontHashes;
    for (int i = 0; i < SLVX4820Assets::namedResourceListSize; ++i)
        fontHashes.insert (resourceHash (SLVX4820Assets::namedResourceList[i]));
    EXPECT_EQ (fontHashes.size(), 3u);
}

//==============================================================================
TEST (UiAssetLookup, PanelBytesAreACompletePng)
{
    int size = 0;
    const auto* data = SLVX4820UiAssets::getNamedResource ("panel_3d_png", size);

    ASSERT_NE (data, nullptr);
    // The same address, not equal bytes: the lookup hands out the embedded array itself, which the
    // caller must not free.
    EXPECT_EQ (data, SLVX4820UiAssets::panel_3d_png);
    EXPECT_EQ (size, SLVX4820UiAssets::panel_3d_pngSize);
    // More than 8 + 12 bytes, so the step back from the end stays inside the data and the two
    // compared ranges cannot overlap.
    ASSERT_GT (size, (int) (sizeof (pngSignature) + sizeof (iendChunk)));
    EXPECT_EQ (std::memcmp (data, pngSignature, sizeof (pngSignature)), 0);
    EXPECT_EQ (std::memcmp (data + size - sizeof (iendChunk), iendChunk, sizeof (iendChunk)), 0);
}

struct MissingName
{
    // Names the test case, because the looked-up names include dots, an empty string and null,
    // which GoogleTest cannot use.
    const char* label;
    const char* name;
};

class UiAssetMissingName : public ::testing::TestWithParam<MissingName>
{
};

TEST_P (UiAssetMissingName, GivesNullAndSizeZero)
{
    // A stale value, so a zero afterwards must have been written by the lookup.
    int size = 12345;
    EXPECT_EQ (SLVX4820UiAssets::getNamedResource (GetParam().name, size), nullptr);
    EXPECT_EQ (size, 0);

    // Set again, since the first lookup has just left 0 here.
    size = 12345;
    EXPECT_EQ (SLVX4820Assets::getNamedResource (GetParam().name, size), nullptr);
    EXPECT_EQ (size, 0);
}

INSTANTIATE_TEST_SUITE_P (Lookups, UiAssetMissingName,
                          ::testing::Values (MissingName { "OriginalFileName", "panel_3d.png" },
                                             MissingName { "Capitalised", "Panel_3d_png" },
                                             MissingName { "Empty", "" },
                                             MissingName { "Null", nullptr },
                                             MissingName { "Unknown", "knob_missing_png" },
                                             MissingName { "FontOriginalName", "Cabin-Bold.ttf" }),
                          [] (const auto& test) { return std::string (test.param.label); });

TEST (UiAssetLookup, OriginalFileNames)
{
    EXPECT_STREQ (SLVX4820UiAssets::getNamedResourceOriginalFilename ("button_slope_1_png"), "button_slope_1.png");
    EXPECT_STREQ (SLVX4820UiAssets::getNamedResourceOriginalFilename ("panel_3d_png"), "panel_3d.png");
    EXPECT_STREQ (SLVX4820Assets::getNamedResourceOriginalFilename ("CabinBold_ttf"), "Cabin-Bold.ttf");
    EXPECT_STREQ (SLVX4820Assets::getNamedResourceOriginalFilename ("CabinRegular_ttf"), "Cabin-Regular.ttf");
    EXPECT_STREQ (SLVX4820Assets::getNamedResourceOriginalFilename ("OFLCabin_txt"), "OFL-Cabin.txt");
    // The slope switch has positions 0 and 1 only, an original file name is not a key, and a name
    // from one namespace is unknown to the other.
    EXPECT_EQ (SLVX4820UiAssets::getNamedResourceOriginalFilename ("button_slope_9_png"), nullptr);
    EXPECT_EQ (SLVX4820UiAssets::getNamedResourceOriginalFilename ("button_slope_1.png"), nullptr);
    EXPECT_EQ (SLVX4820Assets::getNamedResourceOriginalFilename ("panel_3d_png"), nullptr);
}

//==============================================================================
TEST (FontAssets, TablesAreInTheirFixedOrder)
{
    ASSERT_EQ (SLVX4820Assets::namedResourceListSize, 3);
    // Regular stands before Bold, so unlike the image table this one is not in byte order.
    const char* names[] = { "CabinRegular_ttf", "CabinBold_ttf", "OFLCabin_txt" };
    const char* files[] = { "Cabin-Regular.ttf", "Cabin-Bold.ttf", "OFL-Cabin.txt" };

    for (int i = 0; i < 3; ++i)
    {
        EXPECT_STREQ (SLVX4820Assets::namedResourceList[i], names[i]);
        EXPECT_STREQ (SLVX4820Assets::originalFilenames[i], files[i]);
    }

    int size = 0;
    EXPECT_EQ (SLVX4820Assets::getNamedResource ("CabinBold_ttf", size), SLVX4820Assets::CabinBold_ttf);
    EXPECT_EQ (size, SLVX4820Assets::CabinBold_ttfSize);
}

TEST (FontAssets, TypefacesLoadAndCarryTheEditorsGlyphs)
{
    const std::pair<const char*, int> fonts[] = { { SLVX4820Assets::CabinRegular_ttf, SLVX4820Assets::CabinRegular_ttfSize },
                                                  { SLVX4820Assets::CabinBold_ttf, SLVX4820Assets::CabinBold_ttfSize } };

    for (auto& [data, size] : fonts)
    {
        auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);

        // Polarity sign, middle dot, multiplication sign, plus-minus, and plain capitals.
        for (auto glyph : { 0x00d8, 0x00b7, 0x00d7, 0x00b1, (int) 'A', (int) 'Z' })
        {
            // A fresh path for each glyph, so the outline of the one before cannot hide an empty
            // one.
            juce::Path outline;
            EXPECT_TRUE (typeface->getOutlineForGlyph (glyph, outline)) << std::hex << glyph;
            EXPECT_FALSE (outline.isEmpty()) << std::hex << glyph;
        }
    }
}

TEST (FontAssets, LicenceTextIsTheOpenFontLicenceWithTheReservedName)
{
    // The size in bytes serves as the limit in characters; a UTF-8 character takes at least one
    // byte, so the limit cannot cut the text short.
    const juce::String licence (juce::CharPointer_UTF8 (SLVX4820Assets::OFLCabin_txt),
                                (size_t) SLVX4820Assets::OFLCabin_txtSize);

    EXPECT_TRUE (licence.contains ("SIL OPEN FONT LICENSE Version 1.1"));
    EXPECT_TRUE (licence.contains ("Reserved Font Name Cabin"));
    // This heading follows the preamble and the definitions in the licence, so finding it shows
    // that more than the opening lines is embedded.
    EXPECT_TRUE (licence.contains ("PERMISSION & CONDITIONS"));
}

} // namespace
