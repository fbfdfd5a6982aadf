// selvane_artgen: draws every image the editor embeds.
//
//   selvane_artgen <output folder> [--preview <folder> [--inspect "<x> <y> <w> <h>"] [--inspect-scale <s>]] [--only <file>,<file>...]
//
// --inspect also writes a part of the panel preview (canvas units), magnified by --inspect-scale
// (2 unless given), for reviewing details and legibility at other window sizes.
// --only draws just the named images (the tests use it to redraw a sample and compare it with
// what the build embedded).
//
// The output is deterministic: the same program writes byte-identical files on every run.

#include "ArtCatalogue.h"
#include "ArtStyle.h"
#include "ControlArt.h"
#include "KnobArt.h"
#include "KnobScales.h"
#include "MeterArt.h"
#include "PanelArt.h"
#include "Preview.h"
#include "WorkspaceArt.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <iostream>
#include <optional>

namespace
{
using namespace slvx4820::artgen;

// The PNG is encoded in memory first, so a failed encode returns before the file on disk is
// touched. False covers both an encoding and a writing failure, and the caller reports it.
bool writePng (const juce::Image& image, const juce::File& file)
{
    juce::MemoryOutputStream data;

    if (! juce::PNGImageFormat().writeImageToStream (image, data))
        return false;

    return file.replaceWithData (data.getData(), data.getDataSize());
}

/** Checks an image against its catalogue entry before it is written. */
bool matchesCatalogue (const juce::String& fileName, const juce::Image& image)
{
    // A null entry means the name is unknown to the catalogue, so the pointer has to be tested
    // before the size check reads it.
    const auto* entry = findImageEntry (fileName);

    if (entry == nullptr)
    {
        std::cerr << "artgen: " << fileName << " is not an editor image\n";
        return false;
    }

    // Alpha must agree as well as size: an RGB image of the right dimensions still fails if its
    // entry asks for RGBA.
    if (image.getWidth() != entry->width || image.getHeight() != entry->height
        || image.hasAlphaChannel() != entry->hasAlpha)
    {
        std::cerr << "artgen: " << fileName << " is " << image.getWidth() << " x " << image.getHeight()
                  << (image.hasAlphaChannel() ? " RGBA" : " RGB") << ", expected " << entry->width << " x "
                  << entry->height << (entry->hasAlpha ? " RGBA" : " RGB") << "\n";
        return false;
    }

    return true;
}

/** Draws the images whose file names `wanted` accepts. */
ImageSet renderImages (const ArtFonts& fonts, const std::function<bool (const juce::String&)>& wanted)
{
    ImageSet images;

    // The name is tested before render runs, so an unwanted image costs no drawing time. The
    // renderers may capture loop variables by reference because they are called inside add and not
    // kept. Two images with the same name would leave one entry, which the count check in run()
    // would notice.
    auto add = [&] (const juce::String& fileName, auto&& render)
    {
        if (wanted (fileName))
            images[fileName] = render();
    };

    add ("panel_3d.png", [&] { return renderPanel (fonts); });
    add ("meter_gr_needle.png", [&] { return renderNeedleFilmstrip (fonts); });

    for (auto& knob : panelKnobs())
        add (knob.image + ".png", [&] { return renderKnobFilmstrip (knob); });

    const std::pair<ButtonState, const char*> states[] = { { ButtonState::off, "off" },
                                                           { ButtonState::on, "on" },
                                                           { ButtonState::pressed, "pressed" } };

    for (auto& toggle : panelToggles())
        for (auto& entry : states)
        {
            const auto state = entry.first;
            add ("button_" + toggle.id + "_" + entry.second + ".png", [&] { return renderToggle (fonts, toggle, state); });
        }

    // One image per label, with the label's index in the file name: a switch with three labels
    // gives _0, _1 and _2.
    for (auto& s : panelSwitches())
        for (int i = 0; i < s.labels.size(); ++i)
            add ("button_" + s.id + "_" + juce::String (i) + ".png", [&] { return renderSegmentSwitch (fonts, s, i); });

    // The workspace's switch and buttons are opaque and carry the panel's background, so the
    // panel is drawn whenever any of them is wanted.
    juce::Image workspace;
    // The first call draws the panel and later calls hand back the same one. juce::Image is a
    // shared handle, so the copies refer to one set of pixels, and drawing into one of them would
    // change the panel for everything that follows.
    auto workspacePanel = [&]
    {
        if (! workspace.isValid())
            workspace = renderWorkspacePanel (fonts);
        return workspace;
    };

    // Being drawn and being added are separate: with --only eq_workspace_in_on.png the panel is
    // drawn as a background but doesn't enter the set, which then holds one image.
    add ("eq_workspace_panel.png", workspacePanel);

    for (int i = 0; i < 3; ++i)
        add ("eq_workspace_mode_" + juce::String (i) + ".png",
             [&] { return renderWorkspaceModeSwitch (fonts, workspacePanel(), i); });

    for (auto* id : { "back", "compare", "in" })
        for (auto& entry : states)
        {
            const auto state = entry.first;
            add (juce::String ("eq_workspace_") + id + "_" + entry.second + ".png",
                 [&] { return renderWorkspaceButton (fonts, workspacePanel(), id, state); });
        }

    return images;
}

// The defaults carry meaning in run(): no preview folder means no previews, an empty name list
// means every image, and an empty inspect rectangle means no magnified part.
struct Options
{
    juce::File outputFolder;
    juce::File previewFolder;
    juce::StringArray only;
    juce::Rectangle<int> inspect;
    float inspectScale = 2.0f;
};

// Returns nullopt for anything it can't parse, which run() answers with the usage text.
std::optional<Options> parseOptions (const juce::StringArray& args)
{
    // The output folder is positional and must come first; a leading option is refused so that it
    // isn't taken for a folder name.
    if (args.isEmpty() || args[0].startsWith ("--"))
        return std::nullopt;

    // getChildFile resolves relative paths against the working directory and takes absolute paths
    // as they are.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    Options options;
    options.outputFolder = cwd.getChildFile (args[0]);

    // Options come as name and value pairs, hence the step of two. A last name without a value
    // ends the parse as an error.
    for (int i = 1; i < args.size(); i += 2)
    {
        if (i + 1 >= args.size())
            return std::nullopt;

        // Repeated --only lists add up, while the other options keep their last value. Names are
        // split at commas without trimming, so a space after a comma becomes part of the name.
        // Missing numbers in --inspect read as 0, which leaves the rectangle empty, and a scale
        // that isn't a number reads as 0 and is raised to 0.25.
        if (args[i] == "--preview")
            options.previewFolder = cwd.getChildFile (args[i + 1]);
        else if (args[i] == "--only")
            options.only.addTokens (args[i + 1], ",", {});
        else if (args[i] == "--inspect")
            options.inspect = juce::Rectangle<int>::fromString (args[i + 1]);
        else if (args[i] == "--inspect-scale")
            options.inspectScale = juce::jlimit (0.25f, 4.0f, args[i + 1].getFloatValue());
        else
            return std::nullopt;
    }

    return options;
}

// Exit codes: 0 when everything was written, 1 when drawing or writing failed, 2 for bad arguments
// or an unknown image name.
int run (const juce::StringArray& args)
{
    const auto options = parseOptions (args);

    if (! options)
    {
        std::cerr << "usage: selvane_artgen <output folder> [--preview <folder>] [--only <file>,<file>...]\n";
        return 2;
    }

    if (! options->outputFolder.createDirectory())
    {
        std::cerr << "artgen: cannot create " << options->outputFolder.getFullPathName() << "\n";
        return 1;
    }

    // Checked before any drawing, so a mistyped name ends the run at once.
    for (auto& name : options->only)
        if (findImageEntry (name) == nullptr)
        {
            std::cerr << "artgen: " << name << " is not an editor image\n";
            return 2;
        }

    const auto drawEverything = options->only.isEmpty();
    ArtFonts fonts;
    const auto images = renderImages (fonts, [&] (const juce::String& fileName)
                                      { return drawEverything || options->only.contains (fileName); });

    // A name given twice in --only counts twice here but is drawn once, so the counts differ. A
    // mismatch doesn't stop the run: the images drawn are still written, but previews are skipped
    // and the exit code is 1.
    const auto expectedCount = drawEverything ? imageCatalogue().size() : (size_t) options->only.size();
    auto ok = images.size() == expectedCount;

    if (! ok)
        std::cerr << "artgen: drew " << images.size() << " images, expected " << expectedCount << "\n";

    // Failures are noted and the loop goes on, so one run reports every bad image.
    for (auto& [fileName, image] : images)
    {
        if (! matchesCatalogue (fileName, image))
        {
            ok = false;
            continue;
        }

        if (! writePng (image, options->outputFolder.getChildFile (fileName)))
        {
            std::cerr << "artgen: cannot write " << fileName << "\n";
            ok = false;
        }
    }

    // The previews are composed from the full image set, so they are skipped after --only or any
    // earlier failure.
    if (ok && drawEverything && options->previewFolder != juce::File())
    {
        const auto& folder = options->previewFolder;
        // The chain stops at the first failure; previews written before it stay on disk.
        ok = folder.createDirectory()
             && writePng (renderPanelPreview (fonts, images), folder.getChildFile ("panel_preview.png"))
             && writePng (renderWorkspacePreview (fonts, images), folder.getChildFile ("eq_workspace_preview.png"))
             && writePng (renderControlSheet (images), folder.getChildFile ("controls_preview.png"));

        if (ok && ! options->inspect.isEmpty())
            ok = writePng (renderPanelPreview (fonts, images, options->inspect, options->inspectScale), folder.getChildFile ("inspect.png"));

        if (! ok)
            std::cerr << "artgen: cannot write the previews\n";
    }

    return ok ? 0 : 1;
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive all JUCE graphics work. The fonts and images live inside run(), so they are
    // gone before this is destroyed.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    // Skips the program name, so args[0] is the output folder.
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    return run (args);
}
