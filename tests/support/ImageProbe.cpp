/*
 * Renders into offscreen ARGB images and reads them back for tests. `paint` fills a background and
 * runs a painter, and `paintScaled`, `sheet` and `snapshot` are all built on it. The pixel helpers
 * read through getPixelAt, and `isNear` and `differsFrom` wrap `near` as reusable tests for
 * `count` and `boundsOf`. `save` writes a PNG under a test output folder. ScopedTemporaryHome
 * swaps the HOME environment variable to a fresh folder for its lifetime, then either restores the
 * previous value or removes the variable.
 */
#include "support/ImageProbe.h"

#include <cstdlib>

namespace ImageProbe
{
    juce::Image paint (int width, int height, juce::Colour background, const Painter& painter)
    {
        // Sizes are raised to at least 1, so a zero-sized component or an empty sheet still yields
        // an image that can be drawn into.
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        g.fillAll (background);
        painter (g);
        return image;
    }

    juce::Image paintScaled (int width, int height, float scale, juce::Colour background, const Painter& painter)
    {
        // The image is the rounded scaled size (100 x 40 at 1.5 gives 150 x 60), and the transform
        // keeps the painter working in unscaled coordinates.
        return paint (juce::roundToInt ((float) width * scale), juce::roundToInt ((float) height * scale), background,
                      [&] (juce::Graphics& g)
                      {
                          g.addTransform (juce::AffineTransform::scale (scale));
                          painter (g);
                      });
    }

    juce::Image sheet (const std::vector<juce::Image>& tiles, int columns, int gap, juce::Colour background)
    {
        // Each column is as wide as its widest tile, and each row is as tall as its tallest tile.
        // For example, 3 tiles of 10x5, 20x8 and 6x12 with 2 columns and a gap of 4 give column
        // widths [10, 20] and row heights [8, 12]. That makes a sheet 4+10+4+20+4 = 42 wide and
        // 4+8+4+12+4 = 32 high.
        columns = juce::jmax (1, columns);
        std::vector<int> rowHeights, columnWidths ((size_t) columns, 0);

        for (size_t i = 0; i < tiles.size(); ++i)
        {
            // A new row starts at every multiple of `columns`.
            if (i % (size_t) columns == 0)
                rowHeights.push_back (0);

            rowHeights.back() = juce::jmax (rowHeights.back(), tiles[i].getHeight());
            columnWidths[i % (size_t) columns] = juce::jmax (columnWidths[i % (size_t) columns], tiles[i].getWidth());
        }

        int width = gap, height = gap;
        for (auto w : columnWidths) width += w + gap;
        for (auto h : rowHeights) height += h + gap;

        return paint (width, height, background, [&] (juce::Graphics& g)
        {
            int y = gap;
            for (size_t row = 0; row < rowHeights.size(); ++row)
            {
                int x = gap;
                for (size_t column = 0; column < (size_t) columns; ++column)
                {
                    const auto index = row * (size_t) columns + column;
                    // The last row may be short: missing cells are skipped, but x still advances
                    // by the column's width.
                    if (index < tiles.size())
                        g.drawImageAt (tiles[index], x, y);
                    x += columnWidths[column] + gap;
                }
                y += rowHeights[row] + gap;
            }
        });
    }

    juce::Image snapshot (juce::Component& component, juce::Colour background)
    {
        // Passing true makes paintEntireComponent ignore the component's own alpha level.
        return paint (component.getWidth(), component.getHeight(), background,
                      [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
    }

    juce::File save (const juce::Image& image, const juce::String& relativePath, int zoom)
    {
       #ifdef VELTRANE_TEST_OUTPUT_DIR
        // A compile-time definition picks the output root; without one, a folder under the system
        // temporary directory is used.
        const juce::File root (VELTRANE_TEST_OUTPUT_DIR);
       #else
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltrane-test-output");
       #endif
        const auto file = root.getChildFile (relativePath + ".png");
        file.getParentDirectory().createDirectory();
        // The old file is deleted first because FileOutputStream appends to an existing file
        // instead of truncating it.
        file.deleteFile();

        // Low resampling quality turns each pixel into a sharp zoom x zoom block. A zoom of 1 or
        // less writes the image unchanged.
        const auto scaled = zoom > 1 ? image.rescaled (image.getWidth() * zoom, image.getHeight() * zoom,
                                                       juce::Graphics::lowResamplingQuality)
                                     : image;

        // If the stream cannot be opened, nothing is written, but the path is still returned.
        if (juce::FileOutputStream stream (file); stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (scaled, stream);

        return file;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        // Each channel is compared on its own. With a tolerance of 2, 0xff808080 is near
        // 0xff828080 but not near 0xff838080.
        return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
            && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    juce::Colour over (juce::Colour under, juce::Colour colour)
    {
        return under.overlaidWith (colour);
    }

    int differingPixels (const juce::Image& a, const juce::Image& b)
    {
        // The assertion only acts in debug builds; the loops take their size from `a`.
        jassert (a.getBounds() == b.getBounds());
        int count = 0;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;

        return count;
    }

    int count (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
    {
        // Clipping keeps reads inside the image, so an area partly or wholly outside it just
        // counts fewer pixels, or none.
        const auto clipped = area.getIntersection (image.getBounds());
        int n = 0;

        for (int y = clipped.getY(); y < clipped.getBottom(); ++y)
            for (int x = clipped.getX(); x < clipped.getRight(); ++x)
                if (test (image.getPixelAt (x, y)))
                    ++n;

        return n;
    }

    juce::Rectangle<int> boundsOf (const juce::Image& image, const PixelTest& test)
    {
        // left and top start past the image and right and bottom start at -1, so the first passing
        // pixel sets all four. If right is still -1, nothing passed. For example, hits at (3,2)
        // and (5,7) give the rectangle (3, 2, 3, 6).
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (test (image.getPixelAt (x, y)))
                {
                    left = juce::jmin (left, x);
                    right = juce::jmax (right, x);
                    top = juce::jmin (top, y);
                    bottom = juce::jmax (bottom, y);
                }

        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    PixelTest isNear (juce::Colour colour, int tolerance)
    {
        return [colour, tolerance] (juce::Colour c) { return near (c, colour, tolerance); };
    }

    PixelTest differsFrom (juce::Colour colour, int tolerance)
    {
        return [colour, tolerance] (juce::Colour c) { return ! near (c, colour, tolerance); };
    }

    std::string hex (juce::Colour colour)
    {
        // toHexString drops leading zeros, so the digits are padded to eight to always show all
        // four channels.
        return ("0x" + juce::String::toHexString ((juce::int64) colour.getARGB()).paddedLeft ('0', 8)).toStdString();
    }
}

ScopedTemporaryHome::ScopedTemporaryHome()
{
    // Whether HOME existed is recorded so that the destructor can either restore the old value or
    // unset the variable.
    if (const char* current = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = current;
    }

    const char* testHome = std::getenv ("VELTRANE_TEST_HOME");
    const auto parent = testHome != nullptr ? juce::File (testHome)
                                            : juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A Uuid in the name gives each scope its own folder, so it starts empty.
    home = parent.getNonexistentChildFile ("home-" + juce::Uuid().toString(), {}, false);
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
}

ScopedTemporaryHome::~ScopedTemporaryHome()
{
    if (hadHome)
        setenv ("HOME", previousHome.toRawUTF8(), 1);
    else
        unsetenv ("HOME");

    // Read-only flags are cleared through the whole tree first, so that deleteRecursively can also
    // remove files a test made read-only.
    home.setReadOnly (false, true);
    home.deleteRecursively();
}
