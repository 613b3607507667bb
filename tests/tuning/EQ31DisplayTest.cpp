// The 31-band editor in process: its geometry, the texts it draws, and what the mouse does to the
// gains and the notification.

#include "core/FilterSections.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"
#include "tuning/EQ31Display.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace
{
    using testsupport::mouseAt;

    struct Edit
    {
        int band;
        float gain;
        bool operator== (const Edit& o) const { return band == o.band && gain == o.gain; }
    };

    std::ostream& operator<< (std::ostream& os, const Edit& e) { return os << "{" << e.band << ", " << e.gain << "}"; }

    // An editor of the live EQ's size and limit by default, recording every notification.
    struct Editor
    {
        explicit Editor (float limit = 12.0f, int width = 1000, int height = 240) : display (31, limit)
        {
            display.setSize (width, height);
            display.onGainChanged = [this] (int band, float gain) { edits.push_back ({ band, gain }); };
        }

        juce::Point<float> at (int band, float y) const { return { display.bandToX (band), y }; }

        void drag (juce::Point<float> from, juce::Point<float> to)
        {
            display.mouseDown (mouseAt (display, from, juce::ModifierKeys::leftButtonModifier));
            display.mouseDrag (mouseAt (display, to, juce::ModifierKeys::leftButtonModifier));
        }

        void wheel (juce::Point<float> at, float deltaY)
        {
            juce::MouseWheelDetails w {};
            w.deltaY = deltaY;
            display.mouseWheelMove (mouseAt (display, at), w);
        }

        EQ31Display display;
        std::vector<Edit> edits;
    };
}

TEST (EQ31Display, GeometryOfBandsAndLevels)
{
    Editor e (12.0f, 1000, 240);
    auto& d = e.display;

    EXPECT_EQ (d.getNumBands(), 31);
    EXPECT_EQ (d.getBandFrequencies(), bandFrequencies (31));
    EXPECT_EQ (d.getGains(), std::vector<float> (31, 0.0f));
    EXPECT_EQ (d.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));

    const float column = (1000.0f - 104.0f) / 31.0f;
    EXPECT_FLOAT_EQ (d.bandToX (0), 52.0f + column * 0.5f);
    EXPECT_FLOAT_EQ (d.bandToX (30), 948.0f - column * 0.5f);

    EXPECT_FLOAT_EQ (d.gainToY (12.0f), 12.0f);
    EXPECT_FLOAT_EQ (d.gainToY (0.0f), 120.0f);
    EXPECT_FLOAT_EQ (d.gainToY (-12.0f), 228.0f);
    EXPECT_FLOAT_EQ (d.gainToY (20.0f), -60.0f) << "out-of-range gains are not clamped on the way to pixels";

    const std::vector<std::pair<float, int>> presses {
        { 0.0f, 0 },                        // left of the first band
        { 51.0f, 0 },
        { 52.0f + column - 0.01f, 0 },
        { 52.0f + column + 0.01f, 1 },
        { 52.0f + 17.5f * column, 17 },
        { 947.0f, 30 },
        { 999.0f, 30 },                     // right of the last
        { 5000.0f, 30 },
    };
    for (const auto& [x, band] : presses)
        EXPECT_EQ (d.bandAtX (x), band) << "x " << x;
}

TEST (EQ31Display, LabelTexts)
{
    const std::vector<std::pair<float, std::vector<const char*>>> levels {
        { 12.0f, { "-6dB", "-12dB", "6dB", "12dB" } },
        { 15.0f, { "-7dB", "-15dB", "7dB", "15dB" } },
    };
    for (const auto& [limit, labels] : levels)
    {
        EQ31Display d (31, limit);
        const auto values = d.levelLineValues();
        ASSERT_EQ (values.size(), 4u);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_EQ (EQ31Display::levelLabel (values[i]), labels[i]) << "G " << limit;
    }

    const std::vector<std::pair<float, const char*>> freqs {
        { 20.0f, "20" }, { 31.5f, "31.5" }, { 63.0f, "63" }, { 999.0f, "999" }, { 1000.0f, "1k" }, { 1250.0f, "1.25k" },
        { 2500.0f, "2.5k" }, { 6300.0f, "6.3k" }, { 10000.0f, "10k" }, { 16000.0f, "16k" }, { 20000.0f, "20k" },
    };
    for (const auto& [hz, text] : freqs)
        EXPECT_EQ (EQ31Display::frequencyLabel (hz), text) << hz << " Hz";

    const std::vector<std::pair<float, const char*>> gains {
        { 0.0f, "" }, { 0.1f, "" }, { -0.1f, "" }, { 0.11f, "0.1" }, { 3.0f, "3.0" }, { -4.25f, "-4.3" }, { 12.0f, "12.0" },
    };
    for (const auto& [db, text] : gains)
        EXPECT_EQ (EQ31Display::gainLabel (db), text) << db << " dB";
}

// A drag moves the band it started on by 2G per component height: 10 px on 240 px at G 12 is 1 dB,
// wherever the pointer goes sideways, and the gain stops at the limit.
TEST (EQ31Display, DragMovesTheBandItStartedOn)
{
    Editor e;
    e.drag (e.at (5, 120.0f), e.at (5, 110.0f));
    EXPECT_FLOAT_EQ (e.display.getGains()[5], 1.0f);
    ASSERT_EQ (e.edits.size(), 1u);
    EXPECT_EQ (e.edits[0], (Edit { 5, 1.0f }));

    // Continuing the same drag elsewhere: still band 5, measured from the press.
    e.display.mouseDrag (mouseAt (e.display, e.at (20, 150.0f), juce::ModifierKeys::leftButtonModifier));
    EXPECT_FLOAT_EQ (e.display.getGains()[5], -3.0f);
    EXPECT_EQ (e.display.getGains()[20], 0.0f);

    e.display.mouseDrag (mouseAt (e.display, e.at (5, -2000.0f), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (e.display.getGains()[5], 12.0f);
    e.display.mouseDrag (mouseAt (e.display, e.at (5, 2000.0f), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (e.display.getGains()[5], -12.0f);
    EXPECT_EQ (e.edits.back(), (Edit { 5, -12.0f }));

    // A new press starts from the band's gain where it is now.
    e.drag (e.at (5, 100.0f), e.at (5, 80.0f));
    EXPECT_FLOAT_EQ (e.display.getGains()[5], -10.0f);
}

TEST (EQ31Display, DragBeforeAnyPressChangesNothing)
{
    Editor e;
    e.display.mouseDrag (mouseAt (e.display, e.at (3, 10.0f), juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (e.display.getGains(), std::vector<float> (31, 0.0f));
    EXPECT_TRUE (e.edits.empty());
}

TEST (EQ31Display, WheelAndDoubleClickEditTheBandUnderThePointer)
{
    Editor e;
    e.wheel (e.at (7, 50.0f), 1.0f);
    EXPECT_EQ (e.display.getGains()[7], 0.5f);
    e.wheel (e.at (7, 50.0f), -3.0f);
    EXPECT_EQ (e.display.getGains()[7], -1.0f);
    for (int i = 0; i < 40; ++i)
        e.wheel (e.at (7, 50.0f), 1.0f);
    EXPECT_EQ (e.display.getGains()[7], 12.0f);

    e.display.mouseDoubleClick (mouseAt (e.display, e.at (7, 10.0f), {}, 2));
    EXPECT_EQ (e.display.getGains()[7], 0.0f);
    EXPECT_EQ (e.edits.back(), (Edit { 7, 0.0f }));

    // A band already at 0 dB is still reported.
    const auto before = e.edits.size();
    e.display.mouseDoubleClick (mouseAt (e.display, e.at (2, 10.0f), {}, 2));
    ASSERT_EQ (e.edits.size(), before + 1);
    EXPECT_EQ (e.edits.back(), (Edit { 2, 0.0f }));
}

// Gains from outside take no notification and no clamp; a user edit clamps only its own band.
TEST (EQ31Display, SetGainsTakesOneValuePerBandUnclamped)
{
    Editor e;
    const std::vector<float> start (31, 2.0f);
    e.display.setGains (start);
    EXPECT_EQ (e.display.getGains(), start);

    e.display.setGains (std::vector<float> (30, 1.0f));
    e.display.setGains (std::vector<float> (32, 1.0f));
    e.display.setGains ({});
    EXPECT_EQ (e.display.getGains(), start);

    std::vector<float> wide (31, 20.0f);
    wide[4] = -20.0f;
    e.display.setGains (wide);
    EXPECT_EQ (e.display.getGains(), wide);
    EXPECT_TRUE (e.edits.empty());

    e.drag (e.at (4, 120.0f), e.at (4, 120.0f));
    auto expected = wide;
    expected[4] = -12.0f;
    EXPECT_EQ (e.display.getGains(), expected);

    e.display.resetGains();
    EXPECT_EQ (e.display.getGains(), std::vector<float> (31, 0.0f));
    EXPECT_EQ (e.edits.size(), 1u) << "reset does not notify";
}

// Painted as the program paints it: the level labels beside their lines, the band captions under
// the plot, a value over a raised or lowered band and none over a flat one.
TEST (EQ31Display, PictureShowsTheLabels)
{
    Editor e (15.0f, 1000, 166);
    std::vector<float> gains (31, 0.0f);
    gains[10] = 6.5f;
    gains[20] = -3.0f;
    gains[25] = 0.05f;
    e.display.setGains (gains);

    const auto picture = viewpictures::render (e.display);
    EXPECT_EQ (picture.nonFiniteShapes, 0);

    auto labelBox = [&] (float level) { return juce::Rectangle<float> (2.0f, std::floor (e.display.gainToY (level)) - 8.0f, 30.0f, 16.0f); };
    for (const auto& [level, text] : std::vector<std::pair<float, const char*>> { { 15.0f, "15dB" }, { 7.5f, "7dB" }, { -7.5f, "-7dB" }, { -15.0f, "-15dB" } })
        EXPECT_EQ (picture.textIn (labelBox (level)), text);

    auto captionBox = [&] (int band) { return juce::Rectangle<float> (std::floor (e.display.bandToX (band)) - 14.0f, 166.0f - 14.0f, 28.0f, 12.0f); };
    // Captions at 10 px under every other band where every band's would touch, named as every
    // frequency is.
    EXPECT_EQ (picture.textIn (captionBox (2)), "31.5");
    EXPECT_EQ (picture.textIn (captionBox (18)), "1.25k");
    EXPECT_EQ (picture.textIn (captionBox (30)), "20k");
    EXPECT_EQ (picture.textIn (captionBox (17)), "");

    auto valueBox = [&] (int band)
    {
        return juce::Rectangle<float> (std::floor (e.display.bandToX (band)) - 16.0f,
                                       std::floor (e.display.gainToY (gains[static_cast<size_t> (band)])) - 18.0f, 32.0f, 14.0f);
    };
    EXPECT_EQ (picture.textIn (valueBox (10)), "6.5");
    EXPECT_EQ (picture.colourIn (valueBox (10)).getARGB(), 0xff3ddc97u);
    EXPECT_EQ (picture.textIn (valueBox (20)), "-3.0");
    EXPECT_EQ (picture.colourIn (valueBox (20)).getARGB(), 0xffff5d6cu);
    EXPECT_EQ (picture.textIn (valueBox (25)), "");

    EXPECT_TRUE (viewpictures::savePicture (picture.image, "eq31-display"));
}
