#include "support/ImageProbe.h"

#include <cstdlib>

namespace ImageProbe
{
    juce::Image paint (int width, int height, juce::Colour background, const Painter& painter)
    {
        juce::Image image (juce::Image::ARGB, juce::jmax (1, width), juce::jmax (1, height), true);
        juce::Graphics g (image);
        g.fillAll (background);
        painter (g);
        return image;
    }

    juce::Image snapshot (juce::Component& component, juce::Colour background)
    {
        return paint (component.getWidth(), component.getHeight(), background,
                      [&component] (juce::Graphics& g) { component.paintEntireComponent (g, true); });
    }

    juce::File save (const juce::Image& image, const juce::String& relativePath, int zoom)
    {
       #ifdef VELTRANE_TEST_OUTPUT_DIR
        const juce::File root (VELTRANE_TEST_OUTPUT_DIR);
       #else
        const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("veltrane-test-output");
       #endif
        const auto file = root.getChildFile (relativePath + ".png");
        file.getParentDirectory().createDirectory();
        file.deleteFile();

        const auto scaled = zoom > 1 ? image.rescaled (image.getWidth() * zoom, image.getHeight() * zoom,
                                                       juce::Graphics::lowResamplingQuality)
                                     : image;

        if (juce::FileOutputStream stream (file); stream.openedOk())
            juce::PNGImageFormat().writeImageToStream (scaled, stream);

        return file;
    }

    bool near (juce::Colour a, juce::Colour b, int tolerance)
    {
        return std::abs ((int) a.getAlpha() - (int) b.getAlpha()) <= tolerance
            && std::abs ((int) a.getRed() - (int) b.getRed()) <= tolerance
            && std::abs ((int) a.getGreen() - (int) b.getGreen()) <= tolerance
            && std::abs ((int) a.getBlue() - (int) b.getBlue()) <= tolerance;
    }

    juce::Colour over (juce::Colour under, juce::Colour colour)
    {
        return under.overlaidWith (colour);
    }

    int count (const juce::Image& image, juce::Rectangle<int> area, const PixelTest& test)
    {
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
        return ("0x" + juce::String::toHexString ((juce::int64) colour.getARGB()).paddedLeft ('0', 8)).toStdString();
    }
}

ScopedTemporaryHome::ScopedTemporaryHome()
{
    if (const char* current = std::getenv ("HOME"))
    {
        hadHome = true;
        previousHome = current;
    }

    const char* testHome = std::getenv ("VELTRANE_TEST_HOME");
    const auto parent = testHome != nullptr ? juce::File (testHome)
                                            : juce::File::getSpecialLocation (juce::File::tempDirectory);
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

    home.setReadOnly (false, true);
    home.deleteRecursively();
}
