/*
 * Shows one frame of a filmstrip and limits repaints to the pixels that can change. The
 * constructor scans the image once for each frame's visible bounds; setFrame scales those of the
 * old and new frames to the component's current size and repaints their union. An image without
 * alpha has no such bounds, and the whole component is repainted instead.
 */
#include "ui/widgets/FilmstripMeter.h"

#include <algorithm>

namespace slvx4820::ui::detail
{

namespace
{
/** The bounds of the pixels that are not fully transparent, per frame of a vertical filmstrip. */
std::vector<juce::Rectangle<int>> findVisibleBounds (const juce::Image& filmstrip, int frameCount)
{
    std::vector<juce::Rectangle<int>> bounds;

    // The empty list makes drawnAreaOf fall back to the whole component.
    if (filmstrip.isNull() || ! filmstrip.hasAlphaChannel())
        return bounds;

    const auto frameHeight = filmstrip.getHeight() / frameCount;
    const juce::Image::BitmapData pixels (filmstrip, juce::Image::BitmapData::readOnly);
    const bool argb = pixels.pixelFormat == juce::Image::ARGB;
    bounds.reserve ((size_t) frameCount);

    const auto alphaAt = [&pixels, argb] (int x, int y)
    {
        return argb ? reinterpret_cast<const juce::PixelARGB*> (pixels.getPixelPointer (x, y))->getAlpha()
                    : pixels.getPixelColour (x, y).getAlpha();
    };

    for (int f = 0; f < frameCount; ++f)
    {
        // Inverted start values: the first visible pixel replaces all four, and `right` still at
        // -1 afterwards marks a blank frame.
        int left = pixels.width, right = -1, top = frameHeight, bottom = -1;

        for (int y = 0; y < frameHeight; ++y)
        {
            for (int x = 0; x < pixels.width; ++x)
            {
                if (alphaAt (x, f * frameHeight + y) == 0)
                    continue;

                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
        }

        // The far edges are exclusive, hence the + 1: one visible pixel at (5, 7) gives a 1 x 1
        // rectangle.
        bounds.push_back (right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int>::leftTopRightBottom (left, top, right + 1, bottom + 1));
    }

    return bounds;
}
} // namespace

// At least one frame is assumed, as the frame height is found by dividing by this count.
FilmstripMeter::FilmstripMeter (juce::Image filmstrip, int numFrames)
    : image (std::move (filmstrip)), frameCount (std::max (numFrames, 1))
{
    setInterceptsMouseClicks (false, false);
    visibleBounds = findVisibleBounds (image, frameCount);
}

FilmstripMeter::~FilmstripMeter() = default;

bool FilmstripMeter::setFrame (int newFrame)
{
    newFrame = std::clamp (newFrame, 0, frameCount - 1);

    if (newFrame == frame)
        return false;

    // Includes the old frame's area, so that the needle's previous position is erased.
    const auto area = drawnAreaOf (frame).getUnion (drawnAreaOf (newFrame));
    frame = newFrame;

    if (! area.isEmpty())
        repaint (area);

    return true;
}

juce::Rectangle<int> FilmstripMeter::drawnAreaOf (int frameIndex) const
{
    if (frameIndex < 0 || (size_t) frameIndex >= visibleBounds.size() || image.isNull())
        return getLocalBounds();

    const auto frameHeight = image.getHeight() / frameCount;

    if (frameHeight <= 0 || visibleBounds[(size_t) frameIndex].isEmpty())
        return {};

    // At half scale, visible pixels from x = 11 to 31 map to 5.5 to 15.5, round outwards to 5 to
    // 16 and become 4 to 17 with the margin.
    const auto scaleX = (float) getWidth() / (float) image.getWidth();
    const auto scaleY = (float) getHeight() / (float) frameHeight;

    return visibleBounds[(size_t) frameIndex].toFloat()
               .transformedBy (juce::AffineTransform::scale (scaleX, scaleY))
               .getSmallestIntegerContainer()
               .expanded (1)
               .getIntersection (getLocalBounds());
}

void FilmstripMeter::paint (juce::Graphics& g)
{
    if (image.isNull())
        return;

    const auto frameHeight = image.getHeight() / frameCount;
    g.drawImage (image, 0, 0, getWidth(), getHeight(), 0, frame * frameHeight, image.getWidth(), frameHeight);
}

} // namespace slvx4820::ui::detail
