#include "gui_analyzer/AnalyzerTestAccess.h"
#include "gui_support/GuiTestSupport.h"
#include "plugin/PluginProcessor.h"
#include "dsp/InputFilters.h"
#include "dsp/MusicalEq.h"
#include "ui/style/VintageFonts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

/*  Where the analyzer puts things: frequency and level on its axes at the rates a host runs
    at, the handles, tabs, guides and grid on the same axes as the curve and the spectrum, the
    labels of both level scales, the hover read-out and the hit areas of handles and tabs.

    Every reference place is worked out here, in double precision, from the layout's insets and
    the axis rules (log frequency from 20 Hz to 0.49 x the rate but at most 20 kHz; EQ level
    linear around the middle; output level from +6 dBFS at the top to -96 dBFS at the bottom),
    never from the analyzer's own mapping. What is drawn is read back from the rendered picture
    or from the paths and positions the paint uses. */

namespace
{
namespace gui = slvx4820::test::gui;
using slvx4820::ui::EqAnalyzer;
using slvx4820::ui::EqAnalyzerInspector;

constexpr juce::uint32 handleFillArgb = 0xff1c201b;
constexpr double maxTextMismatch = 0.4;

//==============================================================================
/** The plot and its three axes for a form, a size and a rate. */
struct Axes
{
    juce::Rectangle<double> plot;
    double topHz = 20000.0;
    double dbRange = 18.0;

    static Axes of (juce::Rectangle<int> bounds, bool expanded, double sampleRate, double dbRange = 18.0)
    {
        const double left = expanded ? 45.0 : 23.0, top = expanded ? 33.0 : 27.0;
        const double right = expanded ? 48.0 : 10.0, bottom = expanded ? 120.0 : 23.0;

        Axes a;
        a.plot = { left, top, bounds.getWidth() - left - right, bounds.getHeight() - top - bottom };
        a.topHz = std::min (0.49 * sampleRate, 20000.0);
        a.dbRange = dbRange;
        return a;
    }

    double x (double hz) const { return plot.getX() + plot.getWidth() * std::log (hz / 20.0) / std::log (topHz / 20.0); }
    double y (double db) const { return plot.getCentreY() - db * plot.getHeight() / (2.0 * dbRange); }

    double yOfLevel (double dbfs) const
    {
        return plot.getBottom() - std::clamp ((dbfs + 96.0) / 102.0, 0.0, 1.0) * plot.getHeight();
    }
};

//==============================================================================
// Reading the picture.

int brightness (juce::Colour c)
{
    return c.getRed() + c.getGreen() + c.getBlue();
}

/** How far the ink in `box` of `picture` is from `text` drawn there with `font`, `justification`
    and `ink`: the summed difference of the per-pixel ink coverage, relative to the text's own.
    At most 0.2 for the same text at the same place; 0.7 and more for other text or for the
    same text one pixel off. */
double textMismatch (const juce::Image& picture, juce::Rectangle<int> box, const juce::String& text,
                     const juce::Font& font, juce::Justification justification, juce::Colour ink)
{
    juce::Image expected (juce::Image::ARGB, picture.getWidth(), picture.getHeight(), true);
    {
        juce::Graphics g (expected);
        g.setFont (font);
        g.setColour (juce::Colours::white);
        g.drawText (text, box, justification, true);
    }

    const auto area = box.getIntersection (picture.getBounds());

    // The background under the text is the darkest pixel of the box (the gradient hardly moves
    // within a line of text); the coverage is read on the channel where the ink stands out most.
    auto background = picture.getPixelAt (area.getX(), area.getY());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (brightness (picture.getPixelAt (x, y)) < brightness (background))
                background = picture.getPixelAt (x, y);

    const auto full = background.overlaidWith (ink);
    const std::pair<int, int> channels[] = { { full.getRed(), background.getRed() },
                                             { full.getGreen(), background.getGreen() },
                                             { full.getBlue(), background.getBlue() } };
    int channel = 0;
    for (int c = 1; c < 3; ++c)
        if (std::abs (channels[c].first - channels[c].second) > std::abs (channels[channel].first - channels[channel].second))
            channel = c;

    const auto component = [channel] (juce::Colour c)
    {
        return channel == 0 ? c.getRed() : (channel == 1 ? c.getGreen() : c.getBlue());
    };

    const auto span = (double) (channels[channel].first - channels[channel].second);
    double textInk = 0.0, difference = 0.0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto coverage = std::clamp ((component (picture.getPixelAt (x, y)) - channels[channel].second) / span, 0.0, 1.0);
            const auto wanted = (double) expected.getPixelAt (x, y).getFloatAlpha();
            textInk += wanted;
            difference += std::abs (coverage - wanted);
        }
    }

    return textInk > 0.0 ? difference / textInk : 1.0e9;
}

/** Columns of the plot where the background holds a vertical line: brighter than the columns
    three pixels to either side on each of the given rows. */
std::vector<int> verticalLines (const juce::Image& background, const Axes& a, const std::vector<int>& rows)
{
    std::vector<int> columns;

    for (int x = (int) a.plot.getX() - 2; x <= (int) a.plot.getRight() + 2; ++x)
    {
        const bool line = std::all_of (rows.begin(), rows.end(), [&] (int y)
        {
            const auto here = brightness (background.getPixelAt (x, y));
            return here > brightness (background.getPixelAt (x - 3, y)) + 15
                && here > brightness (background.getPixelAt (x + 3, y)) + 15;
        });

        if (line)
            columns.push_back (x);
    }

    return columns;
}

/** Rows of the plot where the background holds a horizontal line, read on the given columns. */
std::vector<int> horizontalLines (const juce::Image& background, const Axes& a, const std::vector<int>& columns)
{
    std::vector<int> rows;

    for (int y = (int) a.plot.getY() - 2; y <= (int) a.plot.getBottom() + 2; ++y)
    {
        const bool line = std::all_of (columns.begin(), columns.end(), [&] (int x)
        {
            const auto here = brightness (background.getPixelAt (x, y));
            return here > brightness (background.getPixelAt (x, y - 3)) + 15
                && here > brightness (background.getPixelAt (x, y + 3)) + 15;
        });

        if (line)
            rows.push_back (y);
    }

    return rows;
}

/** Pixel runs of exactly `argb` along row `y` that are `minLength` or longer, as (first, last). */
std::vector<std::pair<int, int>> runsOf (const juce::Image& picture, int y, juce::uint32 argb, int minLength)
{
    std::vector<std::pair<int, int>> runs;
    int start = -1;

    for (int x = 0; x <= picture.getWidth(); ++x)
    {
        const bool inside = x < picture.getWidth() && picture.getPixelAt (x, y).getARGB() == argb;

        if (inside && start < 0)
            start = x;

        if (! inside && start >= 0)
        {
            if (x - start >= minLength)
                runs.emplace_back (start, x - 1);

            start = -1;
        }
    }

    return runs;
}

/** The middle (in coordinates, pixel centres at +0.5) of the run nearest to `x`. */
std::optional<double> middleOfRunNear (const std::vector<std::pair<int, int>>& runs, double x)
{
    std::optional<double> best;

    for (const auto& [first, last] : runs)
    {
        const auto middle = (first + last + 1) / 2.0;

        if (! best || std::abs (middle - x) < std::abs (*best - x))
            best = middle;
    }

    return best;
}

/** The vertices of a path made of straight lines. */
std::vector<juce::Point<float>> verticesOf (const juce::Path& path)
{
    std::vector<juce::Point<float>> points;

    for (juce::Path::Iterator i (path); i.next();)
        if (i.elementType == juce::Path::Iterator::startNewSubPath || i.elementType == juce::Path::Iterator::lineTo)
            points.push_back ({ i.x1, i.y1 });

    return points;
}

/** The highest point of a spectrum outline; where several columns share the highest level
    (one bin spread over columns narrower than it), the middle of them. */
juce::Point<double> peakOf (const std::vector<juce::Point<float>>& outline)
{
    const auto top = std::min_element (outline.begin(), outline.end(), [] (auto p, auto q) { return p.y < q.y; })->y;
    double sumX = 0.0;
    int columns = 0;

    for (const auto& p : outline)
    {
        if (p.y == top)
        {
            sumX += p.x;
            ++columns;
        }
    }

    return { sumX / columns, top };
}

/** The polyline's y at x, interpolated between its vertices (x rising). */
double polylineY (const std::vector<juce::Point<float>>& line, double x)
{
    for (size_t i = 1; i < line.size(); ++i)
    {
        if (x <= line[i].x)
        {
            const auto& a = line[i - 1];
            const auto& b = line[i];
            return b.x > a.x ? a.y + (x - a.x) / (b.x - a.x) * (b.y - a.y) : b.y;
        }
    }

    return line.empty() ? 0.0 : line.back().y;
}

//==============================================================================
class AnalyzerGeometry : public ::testing::Test
{
protected:
    AnalyzerGeometry()
    {
        host.setSize (1100, 420);
        analyzer = std::make_unique<EqAnalyzer> (processor);
        host.addAndMakeVisible (*analyzer);
        window = std::make_unique<gui::ScopedDesktopWindow> (host);
        inspector = std::make_unique<EqAnalyzerInspector> (*analyzer);
        showForm (true);
    }

    ~AnalyzerGeometry() override
    {
        inspector.reset();
        analyzer.reset();
        window.reset();
    }

    void showForm (bool expanded)
    {
        analyzer->setExpanded (expanded);
        analyzer->setBounds (expanded ? juce::Rectangle<int> (0, 0, 1032, 370) : juce::Rectangle<int> (0, 0, 185, 165));
    }

    void prepare (double sampleRate)
    {
        processor.prepareToPlay (sampleRate, 512);
        analyzer->updateParameters();
    }

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.getValueTreeState().getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    float plain (const char* id)
    {
        auto& p = parameter (id);
        return p.convertFrom0to1 (p.getValue());
    }

    void set (const std::vector<std::pair<const char*, float>>& settings)
    {
        for (const auto& [id, value] : settings)
        {
            auto& p = parameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (value));
        }

        analyzer->updateParameters();
        eqSnapshot.reset();
    }

    /** The EQ as the parameters hold it, for the response functions. */
    slvx4820::dsp::MusicalEqParameters eqSettings()
    {
        slvx4820::dsp::MusicalEqParameters eq;
        const char* amounts[] = { "eq.foundation.amountDb", "eq.body.amountDb", "eq.focus.amountDb", "eq.air.amountDb" };
        const char* frequencies[] = { "eq.foundation.frequency", "eq.body.frequency", "eq.focus.frequency", "eq.air.frequency" };

        for (size_t b = 0; b < 4; ++b)
        {
            eq.bands[b].amountDb = plain (amounts[b]);
            eq.bands[b].frequencyHz = plain (frequencies[b]);
        }

        // The EQ takes Q relative to its natural width 0.71.
        eq.bands[1].qScale = plain ("eq.body.q") / 0.71f;
        eq.bands[2].qScale = plain ("eq.focus.q") / 0.71f;
        eq.mode = (slvx4820::dsp::MusicalEqMode) juce::roundToInt (plain ("eq.mode"));
        return eq;
    }

    /** The level the curve shows at hz: the EQ's response plus the input filters'. */
    double curveDb (double hz, double sampleRate)
    {
        if (! eqSnapshot)
            eqSnapshot = eqSettings();

        return slvx4820::dsp::MusicalEq::evaluateCombinedResponseDb (*eqSnapshot, sampleRate, (float) hz)
             + slvx4820::dsp::InputFilters::evaluateResponseDb (plain ("input.hpfHz"), plain ("input.lpfHz"),
                                                                 juce::roundToInt (plain ("input.filterSlope")) != 0,
                                                                 sampleRate, (float) hz);
    }

    juce::Image render() { return gui::renderComponent (*analyzer); }

    void setSpectrum (double sampleRate, const std::function<float (size_t bin)>& level)
    {
        auto& spectrum = inspector->spectrumToSet();
        spectrum.sampleRate = sampleRate;

        for (size_t k = 0; k < spectrum.smoothedDb.size(); ++k)
            spectrum.smoothedDb[k] = level (k);

        inspector->spectrumChanged();
    }

    SLVX4820AudioProcessor processor;
    juce::Component host;
    std::unique_ptr<EqAnalyzer> analyzer;
    std::unique_ptr<gui::ScopedDesktopWindow> window;
    std::unique_ptr<EqAnalyzerInspector> inspector;
    slvx4820::ui::VintageFonts fonts;
    std::optional<slvx4820::dsp::MusicalEqParameters> eqSnapshot;
};

/** A table of cases run on the analyzer fixture. */
template <typename Case>
class AnalyzerTable : public AnalyzerGeometry, public ::testing::WithParamInterface<Case>
{
};

//==============================================================================
/** The frequency axis at a rate: the curve, the band anchors and handles, the filter guides and
    tabs, the grid with its labels and the spectrum all sit where the one mapping puts them. */
struct RateCase
{
    const char* name;
    double sampleRate;
    bool expanded;
};

using AnalyzerFrequencyAxis = AnalyzerTable<RateCase>;

TEST_P (AnalyzerFrequencyAxis, CurveHandlesTabsGridAndSpectrumShareTheMapping)
{
    const auto& c = GetParam();
    showForm (c.expanded);
    prepare (c.sampleRate);

    // Moderate settings: the scale stays at +-18 dB; HF at 10 kHz lies above a 16 kHz rate's
    // axis. The HPF tab at 25 Hz is held at the plot's left end, the LPF tab at 6 kHz is held at
    // the right end only at 16 kHz.
    set ({ { "eq.foundation.amountDb", 5.0f }, { "eq.body.amountDb", -4.0f }, { "eq.focus.amountDb", 6.0f },
           { "eq.focus.q", 1.4f }, { "eq.air.amountDb", 3.0f }, { "input.hpfHz", 25.0f }, { "input.lpfHz", 6000.0f } });

    const auto a = Axes::of (analyzer->getLocalBounds(), c.expanded, c.sampleRate);
    ASSERT_FLOAT_EQ (inspector->dbRange(), 18.0f);

    // One spectrum bin near 1 kHz stands out.
    const auto peakBin = (size_t) std::lround (1000.0 * 4096.0 / c.sampleRate);
    setSpectrum (c.sampleRate, [peakBin] (size_t k) { return k == peakBin ? 0.0f : -120.0f; });

    const auto picture = render();
    gui::saveScreenshot (*analyzer, juce::String ("eq_analyzer_axis_") + c.name);
    const auto& background = inspector->backgroundImage();
    ASSERT_EQ (background.getBounds(), picture.getBounds());

    // The curve: 385 points evenly spread across the plot, point i showing the EQ plus filter
    // level at the frequency i/384 of the way up the log axis.
    const auto curve = verticesOf (inspector->curvePath (0));
    ASSERT_EQ (curve.size(), (size_t) 385);

    for (size_t i = 0; i < curve.size(); ++i)
    {
        const auto hz = 20.0 * std::pow (a.topHz / 20.0, (double) i / 384.0);
        ASSERT_NEAR (curve[i].x, a.plot.getX() + (double) i * a.plot.getWidth() / 384.0, 1.0e-3) << "point " << i;
        ASSERT_NEAR (curve[i].y, a.y (curveDb (hz, c.sampleRate)), 0.02) << "point " << i << ", " << hz << " Hz";
    }

    // The grid: a line at every listed frequency up to the top of the axis (only 100, 1k and 10k
    // when compact), and under each its label.
    struct GridLine { double hz; const char* label; bool compact; };
    constexpr GridLine grid[] = { { 20, "20", false }, { 50, "50", false }, { 100, "100", true }, { 200, "200", false },
                                  { 500, "500", false }, { 1000, "1k", true }, { 2000, "2k", false },
                                  { 5000, "5k", false }, { 10000, "10k", true } };

    std::vector<double> expectedColumns;
    for (const auto& line : grid)
        if (line.hz <= a.topHz && (c.expanded || line.compact))
            expectedColumns.push_back (a.x (line.hz));

    const auto rowBetweenLevelLines = [&a] (double fraction) { return (int) (a.plot.getY() + fraction * a.plot.getHeight()); };
    const auto columns = verticalLines (background, a, { rowBetweenLevelLines (0.125), rowBetweenLevelLines (0.375),
                                                         rowBetweenLevelLines (0.625), rowBetweenLevelLines (0.875) });
    ASSERT_EQ (columns.size(), expectedColumns.size());
    for (size_t i = 0; i < columns.size(); ++i)
        EXPECT_NEAR (columns[i] + 0.0, expectedColumns[i], 0.51) << "grid line " << i;

    const auto gridFont = fonts.get (c.expanded ? 12.0f : 10.0f, false);
    for (const auto& line : grid)
    {
        if (line.hz > a.topHz || ! (c.expanded || line.compact))
            continue;

        const juce::Rectangle<int> box (juce::roundToInt (a.x (line.hz) - 22.0), juce::roundToInt (a.plot.getBottom() + 4.0), 44, 15);
        EXPECT_LT (textMismatch (picture, box, line.label, gridFont, juce::Justification::centred, EqAnalyzer::labelColour), maxTextMismatch)
            << "label " << line.label;
    }

    // The spectrum: its peak column is the bin's frequency.
    const auto spectrum = verticesOf (inspector->spectrumLine());
    ASSERT_FALSE (spectrum.empty());
    EXPECT_NEAR (peakOf (spectrum).x, a.x ((double) peakBin * c.sampleRate / 4096.0), 1.0);

    if (! c.expanded)
        return;

    // Band anchors sit on the curve at the band's frequency (at most the top of the axis); the
    // handles are drawn there, kept 19 / 13 px inside the plot.
    const double bandHz[] = { 70.0, 470.0, 2700.0, 10000.0 };
    const auto centres = inspector->handleCentres();

    for (int b = 0; b < 4; ++b)
    {
        SCOPED_TRACE (EqAnalyzer::bandNames[(size_t) b]);
        const auto f = std::min (bandHz[b], a.topHz);
        const juce::Point<double> anchor { a.x (f), a.y (curveDb (f, c.sampleRate)) };
        EXPECT_NEAR (inspector->bandAnchor (b).x, anchor.x, 0.01);
        EXPECT_NEAR (inspector->bandAnchor (b).y, anchor.y, 0.01);
        EXPECT_NEAR (polylineY (curve, anchor.x), anchor.y, 0.3);

        const auto centreX = std::clamp (anchor.x, a.plot.getX() + 19.0, a.plot.getRight() - 19.0);
        const auto centreY = std::clamp (anchor.y, a.plot.getY() + 13.0, a.plot.getBottom() - 13.0);
        EXPECT_NEAR (centres[(size_t) b].x, centreX, 0.01);
        EXPECT_NEAR (centres[(size_t) b].y, centreY, 0.01);

        // The drawn box (34 px wide) is filled around that centre.
        const auto row = (int) std::floor (centreY - 8.0);
        const auto middle = middleOfRunNear (runsOf (picture, row, handleFillArgb, 30), centreX);
        ASSERT_TRUE (middle.has_value());
        EXPECT_NEAR (*middle, centreX, 1.0);
    }

    // The filter guides: a triangle with its tip on the bottom edge at the filter frequency.
    const double filterHz[] = { 25.0, 6000.0 };
    for (const auto hz : filterHz)
    {
        const auto x = a.x (hz);
        EXPECT_EQ (picture.getPixelAt ((int) std::floor (x), (int) a.plot.getBottom() - 4).getARGB(),
                   EqAnalyzer::spectrumColour.getARGB()) << hz << " Hz guide";
    }

    // The tabs (124 px wide, 98 px above the bottom) centre on the same place, kept 64 px inside
    // the plot's ends.
    const auto tabTop = analyzer->getHeight() - 98;
    const auto tabRuns = runsOf (picture, tabTop + 2, handleFillArgb, 100);
    ASSERT_EQ (tabRuns.size(), (size_t) 2);

    for (size_t i = 0; i < 2; ++i)
    {
        const auto centre = std::clamp (a.x (filterHz[i]), a.plot.getX() + 64.0, a.plot.getRight() - 64.0);
        EXPECT_NEAR ((tabRuns[i].first + tabRuns[i].second + 1) / 2.0, centre, 1.0) << EqAnalyzer::filterNames[i];
        EXPECT_NEAR (inspector->filterTabCentre ((int) i), centre, 0.01) << EqAnalyzer::filterNames[i];
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, AnalyzerFrequencyAxis,
                          ::testing::Values (RateCase { "44k1", 44100.0, true },
                                             RateCase { "48k", 48000.0, true },
                                             RateCase { "96k", 96000.0, true },
                                             RateCase { "32k", 32000.0, true },
                                             RateCase { "16k", 16000.0, true },
                                             RateCase { "compact48k", 48000.0, false },
                                             RateCase { "compact16k", 16000.0, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The spectrum of real output at a rate: a sine played through the processor shows its peak
    at the sine's frequency on the axis. */
struct SineCase
{
    const char* name;
    double sampleRate;
    double hz;
};

using AnalyzerSpectrumOfASine = AnalyzerTable<SineCase>;

TEST_P (AnalyzerSpectrumOfASine, PeaksAtTheSineFrequency)
{
    const auto& c = GetParam();
    prepare (c.sampleRate);
    const auto a = Axes::of (analyzer->getLocalBounds(), true, c.sampleRate);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    int64_t clock = 0;

    for (int block = 0; block < 32; ++block)
    {
        for (int i = 0; i < 512; ++i)
        {
            const auto s = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * c.hz * (double) (clock++) / c.sampleRate);
            buffer.setSample (0, i, s);
            buffer.setSample (1, i, s);
        }

        processor.processBlock (buffer, midi);

        if (block % 8 == 7)
            inspector->tick();
    }

    render();
    const auto spectrum = verticesOf (inspector->spectrumLine());
    ASSERT_FALSE (spectrum.empty());
    const auto peak = peakOf (spectrum);
    EXPECT_LT (peak.y, a.yOfLevel (-30.0));
    EXPECT_NEAR (peak.x, a.x (c.hz), 1.0);
}

INSTANTIATE_TEST_SUITE_P (Rates, AnalyzerSpectrumOfASine, ::testing::Values (
    SineCase { "at44k1", 44100.0, 2000.0 },
    SineCase { "at48k", 48000.0, 2000.0 },
    SineCase { "at96k", 96000.0, 2000.0 },
    SineCase { "at32k", 32000.0, 2000.0 },
    SineCase { "at16k", 16000.0, 5000.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The output level axis: the spectrum at a flat level L is drawn at the height the axis gives
    L (+6 dBFS at the top of the plot, -96 dBFS at its bottom, levels beyond held at the ends),
    and the dBFS label of L, where there is one, is centred on that height. */
struct LevelCase
{
    const char* name;
    float dbfs;
    const char* label;   // null: no label at this level
};

using AnalyzerOutputLevelAxis = AnalyzerTable<LevelCase>;

TEST_P (AnalyzerOutputLevelAxis, SpectrumLevelSitsOnItsDbfsLabel)
{
    const auto& c = GetParam();

    // A steep high-pass takes the curve below the plot at the low end, which leaves the
    // spectrum alone in the column probed there.
    set ({ { "input.hpfHz", 400.0f }, { "input.filterSlope", 1.0f } });
    const auto a = Axes::of (analyzer->getLocalBounds(), true, 48000.0);
    const auto expectedY = a.yOfLevel (c.dbfs);

    setSpectrum (48000.0, [&c] (size_t) { return c.dbfs; });
    const auto picture = render();

    for (const auto& p : verticesOf (inspector->spectrumLine()))
        ASSERT_NEAR (p.y, expectedY, 0.01) << "at x " << p.x;

    // Drawn: going down the column, the first pixel that differs from the background is the
    // spectrum's outline (1.3 px wide) at that height.
    const auto& background = inspector->backgroundImage();
    const auto column = (int) a.x (25.0);
    int firstDrawnRow = -1;
    for (int y = (int) a.plot.getY(); y < (int) a.plot.getBottom() && firstDrawnRow < 0; ++y)
        if (std::abs (brightness (picture.getPixelAt (column, y)) - brightness (background.getPixelAt (column, y))) > 12)
            firstDrawnRow = y;

    ASSERT_GE (firstDrawnRow, 0);
    EXPECT_GE (firstDrawnRow + 0.5, expectedY - 1.5);
    EXPECT_LE (firstDrawnRow + 0.5, expectedY + 1.0);

    if (c.label != nullptr)
    {
        const juce::Rectangle<int> box (juce::roundToInt (a.plot.getRight() + 8.0), juce::roundToInt (expectedY - 8.0), 35, 16);
        EXPECT_LT (textMismatch (picture, box, c.label, fonts.get (12.0f, false), juce::Justification::centredLeft,
                                 EqAnalyzer::spectrumColour.withAlpha (0.75f)), maxTextMismatch);
    }
}

INSTANTIATE_TEST_SUITE_P (Levels, AnalyzerOutputLevelAxis,
                          ::testing::Values (LevelCase { "plus6AtTheTop", 6.0f, nullptr },
                                             LevelCase { "zero", 0.0f, "0" },
                                             LevelCase { "minus24", -24.0f, "-24" },
                                             LevelCase { "minus48", -48.0f, "-48" },
                                             LevelCase { "minus72", -72.0f, "-72" },
                                             LevelCase { "minus96AtTheBottom", -96.0f, "-96" },
                                             LevelCase { "minus110HeldAtTheBottom", -110.0f, nullptr },
                                             LevelCase { "minus36BetweenLabels", -36.0f, nullptr }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The EQ level axis: the five level lines and their labels at +range, +range/2, 0, -range/2
    and -range, and the curve on the same scale, at the narrowest scale and at a wider one. */
struct ScaleCase
{
    const char* name;
    std::vector<std::pair<const char*, float>> settings;
    float dbRange;
    std::array<const char*, 5> labels;   // top to bottom
};

using AnalyzerEqLevelAxis = AnalyzerTable<ScaleCase>;

TEST_P (AnalyzerEqLevelAxis, LevelLinesLabelsAndCurveShareTheScale)
{
    const auto& c = GetParam();
    set (c.settings);

    // The scale rule itself is pinned elsewhere; here it only has to be the one the case needs.
    ASSERT_FLOAT_EQ (inspector->dbRange(), c.dbRange);
    const auto a = Axes::of (analyzer->getLocalBounds(), true, 48000.0, c.dbRange);
    const auto picture = render();

    const double levels[] = { c.dbRange, c.dbRange / 2.0, 0.0, -c.dbRange / 2.0, -c.dbRange };

    // Read between the grid lines (geometric means of neighbouring grid frequencies).
    const auto rows = horizontalLines (inspector->backgroundImage(), a,
                                       { (int) a.x (31.6), (int) a.x (316.0), (int) a.x (3162.0) });
    ASSERT_EQ (rows.size(), (size_t) 5);

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (c.labels[i]);
        EXPECT_NEAR (rows[i] + 0.0, a.y (levels[i]), 0.51);

        const juce::Rectangle<int> box (2, juce::roundToInt (a.y (levels[i]) - 8.0), juce::roundToInt (a.plot.getX()) - 8, 16);
        EXPECT_LT (textMismatch (picture, box, c.labels[i], fonts.get (12.0f, false), juce::Justification::centredRight,
                                 EqAnalyzer::labelColour), maxTextMismatch);
    }

    const auto curve = verticesOf (inspector->curvePath (juce::roundToInt (plain ("eq.mode"))));
    for (const auto hz : { 100.0, 1000.0, 5000.0 })
        EXPECT_NEAR (polylineY (curve, a.x (hz)), a.y (curveDb (hz, 48000.0)), 0.3) << hz << " Hz";
}

INSTANTIATE_TEST_SUITE_P (Scales, AnalyzerEqLevelAxis,
                          ::testing::Values (ScaleCase { "narrowest", {}, 18.0f, { "+18", "+9", "0", "-9", "-18" } },
                                             // Two independent bells on one frequency: 12 + 8 dB.
                                             ScaleCase { "twoBellsAdd",
                                                         { { "eq.mode", 2.0f }, { "eq.body.frequency", 1000.0f },
                                                           { "eq.focus.frequency", 1000.0f }, { "eq.body.amountDb", 12.0f },
                                                           { "eq.focus.amountDb", 8.0f } },
                                                         24.0f, { "+24", "+12", "0", "-12", "-24" } }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** The read-out line above the plot: over a band handle the band, its frequency and gain and,
    for LMF and HMF, the Q as the user sets it; over the plot elsewhere the frequency under the
    pointer and the curve's level there. */
struct ReadOutCase
{
    const char* name;
    double sampleRate;
    std::vector<std::pair<const char*, float>> settings;
    int band;            // -1: the pointer over the plot at pointerHz
    double pointerHz;
    const char* text;
};

using AnalyzerReadOut = AnalyzerTable<ReadOutCase>;

TEST_P (AnalyzerReadOut, ShowsTheValuesTheUserSet)
{
    const auto& c = GetParam();
    prepare (c.sampleRate);
    set (c.settings);
    const auto a = Axes::of (analyzer->getLocalBounds(), true, c.sampleRate);

    const bool overBand = c.band >= 0;
    const auto at = overBand ? inspector->handleCentres()[(size_t) c.band]
                             : juce::Point<float> ((float) a.x (c.pointerHz), (float) a.plot.getY() + 20.0f);
    gui::mouseMove (*analyzer, at);
    ASSERT_EQ (inspector->hoverBand(), c.band);

    const auto picture = render();
    gui::saveScreenshot (*analyzer, juce::String ("eq_analyzer_readout_") + c.name);

    const auto half = analyzer->getWidth() / 2;
    const auto box = overBand ? juce::Rectangle<int> (half - 230, 9, 460, 17) : juce::Rectangle<int> (half - 180, 9, 360, 17);
    EXPECT_LT (textMismatch (picture, box, c.text, fonts.get (13.0f, true), juce::Justification::centred,
                             overBand ? EqAnalyzer::amber : EqAnalyzer::labelColour), maxTextMismatch);
}

INSTANTIATE_TEST_SUITE_P (HoverTargets, AnalyzerReadOut, ::testing::Values (
    ReadOutCase { "lmfAtItsDefaults", 48000.0, {}, 1, 0.0, "LMF    470 Hz    0.0 dB    Q 0.71" },
    ReadOutCase { "hmfAtItsDefaults", 48000.0, {}, 2, 0.0, "HMF    2.70 kHz    0.0 dB    Q 0.71" },
    ReadOutCase { "hmfNarrowBoost", 48000.0, { { "eq.focus.q", 1.4f }, { "eq.focus.amountDb", 3.5f } }, 2, 0.0,
                  "HMF    2.70 kHz    +3.5 dB    Q 1.40" },
    ReadOutCase { "lmfWideCut", 48000.0, { { "eq.body.q", 0.3f }, { "eq.body.amountDb", -2.0f }, { "eq.body.frequency", 800.0f } },
                  1, 0.0, "LMF    800 Hz    -2.0 dB    Q 0.30" },
    ReadOutCase { "lmfNarrowest", 44100.0, { { "eq.body.q", 5.0f } }, 1, 0.0, "LMF    470 Hz    0.0 dB    Q 5.00" },
    ReadOutCase { "lfHasNoQ", 48000.0, { { "eq.foundation.amountDb", 4.0f } }, 0, 0.0, "LF    70 Hz    +4.0 dB" },
    ReadOutCase { "hfAboveTheAxisKeepsItsFrequency", 16000.0, {}, 3, 0.0, "HF    10.0 kHz    0.0 dB" },
    ReadOutCase { "pointerAt48k", 48000.0, {}, -1, 1230.0, "1.23 kHz     +0.0 dB" },
    ReadOutCase { "pointerAtALowRate", 16000.0, {}, -1, 1230.0, "1.23 kHz     +0.0 dB" },
    ReadOutCase { "pointerOnABellAt96k", 96000.0, { { "eq.mode", 2.0f }, { "eq.focus.frequency", 1500.0f }, { "eq.focus.amountDb", 6.0f } },
                  -1, 1500.0, "1.50 kHz     +6.0 dB" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
/** Hit areas: a band handle answers within 24 px across and 18 px up or down of its centre, a
    filter tab within its 124 x 40 px box; the hover state (which the paint highlights) follows. */
struct HitCase
{
    const char* name;
    bool tab;                  // else the HMF handle
    juce::Point<float> offset; // from the handle's centre, or from the HPF tab's top-left corner
    bool hit;
};

using AnalyzerHitAreas = AnalyzerTable<HitCase>;

TEST_P (AnalyzerHitAreas, AnswerWithinTheirSize)
{
    const auto& c = GetParam();
    set ({ { "input.hpfHz", 100.0f } });
    const auto a = Axes::of (analyzer->getLocalBounds(), true, 48000.0);

    // Flat EQ at the default frequencies: the HMF handle sits on the curve at 2.7 kHz (the
    // high-pass far below takes next to nothing there); the HPF tab centres on 100 Hz, 98 px
    // above the analyzer's bottom.
    const juce::Point<float> origin = c.tab ? juce::Point<float> ((float) (a.x (100.0) - 62.0), (float) (analyzer->getHeight() - 98))
                                            : juce::Point<float> ((float) a.x (2700.0), (float) a.y (curveDb (2700.0, 48000.0)));
    gui::mouseMove (*analyzer, origin + c.offset);

    if (c.tab)
    {
        EXPECT_EQ (inspector->hoverFilter(), c.hit ? 0 : -1);
    }
    else
    {
        EXPECT_EQ (inspector->hoverBand(), c.hit ? 2 : -1);
        EXPECT_EQ (inspector->hoverFilter(), -1);
    }
}

INSTANTIATE_TEST_SUITE_P (Edges, AnalyzerHitAreas, ::testing::Values (
    HitCase { "handleCentre", false, { 0.0f, 0.0f }, true },
    HitCase { "handleRightEdge", false, { 23.9f, 0.0f }, true },
    HitCase { "handleBeyondRight", false, { 24.1f, 0.0f }, false },
    HitCase { "handleLeftEdge", false, { -23.9f, 0.0f }, true },
    HitCase { "handleBeyondLeft", false, { -24.1f, 0.0f }, false },
    HitCase { "handleTopEdge", false, { 0.0f, -17.9f }, true },
    HitCase { "handleAboveTop", false, { 0.0f, -18.1f }, false },
    HitCase { "handleBottomEdge", false, { 0.0f, 17.9f }, true },
    HitCase { "handleBelowBottom", false, { 0.0f, 18.1f }, false },
    HitCase { "handleCorner", false, { 23.9f, -17.9f }, true },
    HitCase { "handleBeyondCornerAcross", false, { 24.1f, -17.9f }, false },
    HitCase { "handleBeyondCornerUp", false, { 23.9f, 18.1f }, false },
    HitCase { "handleOutsideTheDrawnBoxButInside", false, { -21.0f, 14.0f }, true },
    HitCase { "tabTopLeft", true, { 0.1f, 0.1f }, true },
    HitCase { "tabLeftOfIt", true, { -0.1f, 20.0f }, false },
    HitCase { "tabAboveIt", true, { 62.0f, -0.1f }, false },
    HitCase { "tabRightEdge", true, { 123.9f, 20.0f }, true },
    HitCase { "tabRightOfIt", true, { 124.1f, 20.0f }, false },
    HitCase { "tabBottomEdge", true, { 62.0f, 39.9f }, true },
    HitCase { "tabBelowIt", true, { 62.0f, 40.1f }, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (AnalyzerGeometry, WhereHitAreasOverlapTheNearerHandleWins)
{
    // LMF at 1 kHz and HMF 1.36 times higher: about 42 px apart on one level, so their hit
    // areas (48 px wide) overlap.
    set ({ { "eq.body.frequency", 1000.0f }, { "eq.focus.frequency", 1362.0f } });
    const auto centres = inspector->handleCentres();
    ASSERT_FLOAT_EQ (centres[1].y, centres[2].y);
    ASSERT_GT (centres[2].x - centres[1].x, 39.0f);
    ASSERT_LT (centres[2].x - centres[1].x, 48.0f);

    const auto middle = (centres[1].x + centres[2].x) / 2.0f;
    const auto y = centres[1].y + 10.0f;

    gui::mouseMove (*analyzer, { middle - 1.0f, y });
    EXPECT_EQ (inspector->hoverBand(), 1);
    gui::mouseMove (*analyzer, { middle + 1.0f, y });
    EXPECT_EQ (inspector->hoverBand(), 2);
    gui::mouseMove (*analyzer, { centres[1].x + 24.5f, y });
    EXPECT_EQ (inspector->hoverBand(), 2);
    gui::mouseMove (*analyzer, { centres[2].x - 24.5f, y });
    EXPECT_EQ (inspector->hoverBand(), 1);
}

//==============================================================================
/** From x back to frequency: a horizontal drag of a band handle or a filter tab moves the
    frequency along the same log axis; the low-pass stops at the top of the axis, and moving back
    from beyond it starts again from the top. */
struct DragCase
{
    const char* name;
    double sampleRate;
    const char* parameterId;
    float startHz;       // 0: the filter is off
    float dragPx;
    bool reachesTheTop;  // dragPx goes past the top of the axis
    float backPx;        // then, in the same drag, back by this much (0: not)
};

using AnalyzerHorizontalDrag = AnalyzerTable<DragCase>;

TEST_P (AnalyzerHorizontalDrag, MovesTheFrequencyAlongTheAxis)
{
    const auto& c = GetParam();
    prepare (c.sampleRate);
    set ({ { c.parameterId, c.startHz } });
    const auto a = Axes::of (analyzer->getLocalBounds(), true, c.sampleRate);

    const bool isBand = juce::String (c.parameterId).startsWith ("eq.");
    const auto from = isBand ? inspector->handleCentres()[1]
                             : juce::Point<float> (inspector->filterTabCentre (1), (float) analyzer->getHeight() - 78.0f);

    gui::mouseDown (*analyzer, from);
    for (int step = 1; step <= 8; ++step)
        gui::mouseDrag (*analyzer, from, from + juce::Point<float> (c.dragPx * (float) step / 8.0f, 0.0f));

    // An LPF that is off starts from the top of the axis.
    const auto startHz = c.startHz > 0.0f ? (double) c.startHz : a.topHz;
    const auto expected = c.reachesTheTop ? a.topHz : startHz * std::pow (a.topHz / 20.0, c.dragPx / a.plot.getWidth());
    EXPECT_NEAR (plain (c.parameterId), expected, expected * 1.0e-3);

    if (c.backPx != 0.0f)
    {
        const auto to = from + juce::Point<float> (c.dragPx + c.backPx, 0.0f);
        gui::mouseDrag (*analyzer, from, to);
        gui::mouseUp (*analyzer, from, to);

        const auto back = a.topHz * std::pow (a.topHz / 20.0, c.backPx / a.plot.getWidth());
        EXPECT_NEAR (plain (c.parameterId), back, back * 1.0e-3);
    }
    else
    {
        gui::mouseUp (*analyzer, from, from + juce::Point<float> (c.dragPx, 0.0f));
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, AnalyzerHorizontalDrag, ::testing::Values (
    DragCase { "lmfAt48k", 48000.0, "eq.body.frequency", 470.0f, 100.0f, false, 0.0f },
    DragCase { "lmfAt44k1", 44100.0, "eq.body.frequency", 470.0f, -60.0f, false, 0.0f },
    DragCase { "lmfAt32k", 32000.0, "eq.body.frequency", 470.0f, 100.0f, false, 0.0f },
    DragCase { "lmfAt16k", 16000.0, "eq.body.frequency", 470.0f, -60.0f, false, 0.0f },
    DragCase { "lpfFromOffAt32k", 32000.0, "input.lpfHz", 0.0f, -50.0f, false, 0.0f },
    DragCase { "lpfAt96k", 96000.0, "input.lpfHz", 6000.0f, 80.0f, false, 0.0f },
    DragCase { "lpfStopsAtTheTopAt32k", 32000.0, "input.lpfHz", 6000.0f, 500.0f, true, -40.0f },
    DragCase { "lpfStopsAtTheTopAt16k", 16000.0, "input.lpfHz", 4000.0f, 500.0f, true, -30.0f },
    DragCase { "lpfStopsAt20kAt48k", 48000.0, "input.lpfHz", 6000.0f, 500.0f, true, -40.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

} // namespace
