/*
 * Shows one frame of a vertical image strip and repaints only when the frame changes.
 */
#include "ui/FilmstripMeter.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

// At least one frame keeps the clamp range valid and the division in paint() away from zero.
FilmstripMeter::FilmstripMeter (juce::Image filmstrip, int numFrames)
    : image (std::move (filmstrip)), frameCount (std::max (numFrames, 1))
{
    setInterceptsMouseClicks (false, false);
}

FilmstripMeter::~FilmstripMeter() = default;

bool FilmstripMeter::setFrame (int newFrame)
{
    newFrame = std::clamp (newFrame, 0, frameCount - 1);

    if (newFrame == frame)
        return false;

    frame = newFrame;
    repaint();
    return true;
}

void FilmstripMeter::paint (juce::Graphics& g)
{
    if (image.isNull())
        return;

    // Whole pixels only: 64 frames in 1000 rows are 15 high, leaving 40 rows unused.
    const auto frameHeight = image.getHeight() / frameCount;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, image.getWidth(), frameHeight);
}

} // namespace slvx4820::ui::detail
