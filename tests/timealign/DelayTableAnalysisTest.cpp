// The values the time-alignment screen gives for the car's DSP (timealign/sweep/DelayTableAnalysis): the
// DSP values card's rows, the channel table with its reference choice and the instruction text, and
// the table's cells as the model paints them (timealign/SweepTableModel).
#include "core/Utf8.h"
#include "shell/ZELLookAndFeel.h"
#include "tests/support/ViewPictures.h"
#include "tests/timealign/SweepStoreSupport.h"
#include "timealign/SweepTableModel.h"
#include "timealign/sweep/DelayTableAnalysis.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace delay_table_analysis_test
{

namespace
{
    // Members are filled by position in the tables below, so their order matters. The defaults
    // describe a good take: clarity above a quarter, positive, not clipped. A case therefore
    // spells out just the values it is about, and { "a", 2.00f } is enough for a delay test.
    struct Take
    {
        const char* id;
        float delayMs;
        float snrDb = 40.0f;
        float clarity = 0.9f;
        bool positive = true;
        bool clipped = false;
    };

    // A store with these results; every channel listed (named "Ch <id>") and enabled unless told.
    struct Store : sweeptest::OwnModel, SweepStore
    {
        // OwnModel stands first in the base list because bases are built in that order, so it is
        // complete by the time SweepStore receives the model. With listAndEnable false the results
        // are stored, but the channel list stays untouched and the enabled set is empty.
        explicit Store (const std::vector<Take>& takes, bool listAndEnable = true)
            : SweepStore (model)
        {
            std::set<juce::String> enabled;

            for (const auto& t : takes)
            {
                ChannelData data;
                data.delayMs = t.delayMs;
                data.snrDb = t.snrDb;
                data.clarity = t.clarity;
                data.polarityPositive = t.positive;
                data.clipped = t.clipped;
                storeResult (t.id, data);

                if (listAndEnable)
                {
                    channels.push_back ({ t.id, "Ch " + juce::String (t.id), 0xff112233 });
                    enabled.insert (t.id);
                }
            }

            setEnabledChannels (enabled);
        }
    };

    // Takes a pointer to a member so that one comparison covers a whole column: its texts, their
    // order and the number of rows.
    juce::StringArray column (const DelayTableAnalysis::Table& table, juce::String DelayTableAnalysis::Row::*field)
    {
        juce::StringArray texts;
        for (const auto& row : table.rows)
            texts.add (row.*field);
        return texts;
    }

    // Korean literals have to go through u8, since juce::String's plain const char* constructor is
    // meant for ASCII text.
    juce::StringArray texts (std::initializer_list<const char*> list)
    {
        juce::StringArray result;
        for (const auto* t : list)
            result.add (u8 (t));
        return result;
    }
}

//==================================================================================================
// Instruction text

TEST (DelayTableAnalysis, InstructionNamesEveryChannelMoreThanATenthAheadAndThenTheFurthest)
{
    struct Case
    {
        const char* what;
        std::vector<Take> takes;
        const char* instruction;
    };

    // The gap is measured from the latest arrival. In the first case that is c at 3.05: a is 1.05
    // ahead and gets a line, b is 0.05 ahead and gets none. If no channel is more than 0.1 ahead,
    // the closing line about the furthest channel goes too. In the last case a and c tie at 9.5,
    // so a is named as the furthest and c is not mentioned; d's 9.496 is shown as 9.50.
    const Case cases[] = {
        { "3.00 needs only 0.05 ms", { { "a", 2.00f }, { "b", 3.00f }, { "c", 3.05f } },
          "Ch a: DSP 지연 +1.05 ms 추가\n(Ch c: 가장 먼 채널 — 지연 0 ms 그대로)" },
        { "every channel within 0.1 ms", { { "a", 3.00f }, { "b", 3.05f }, { "c", 3.08f } }, "" },
        { "one channel", { { "a", 3.00f } }, "" },
        { "furthest first in key order, lines in key order",
          { { "a", 9.5f }, { "b", 1.0f }, { "c", 9.5f }, { "d", 0.004f } },
          "Ch b: DSP 지연 +8.50 ms 추가\nCh d: DSP 지연 +9.50 ms 추가\n(Ch a: 가장 먼 채널 — 지연 0 ms 그대로)" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Store store (c.takes);
        EXPECT_EQ (DelayTableAnalysis::build (store, {}).instruction, u8 (c.instruction));
    }
}

TEST (DelayTableAnalysis, InstructionAndNamesUseTheIdOfAnUnlistedChannel)
{
    // False leaves both results without a list entry and not enabled. The table and the
    // instruction must still cover them, so the missing delay for FL is 4.0 - 1.0 = 3.00.
    const Store store ({ { "FL", 1.0f }, { "SUB", 4.0f } }, false);
    const auto table = DelayTableAnalysis::build (store, {});
    EXPECT_EQ (table.instruction, u8 ("FL: DSP 지연 +3.00 ms 추가\n(SUB: 가장 먼 채널 — 지연 0 ms 그대로)"));
    EXPECT_EQ (column (table, &DelayTableAnalysis::Row::name), juce::StringArray ({ "FL", "SUB" }));
    EXPECT_EQ (table.rows[0].colour, 0xffffffffu);  // as colourFor says for a channel the list lacks
}

//==================================================================================================
// Reference

TEST (DelayTableAnalysis, ReferenceIsTheEarliestOrTheChosenChannelWhileItHasAResult)
{
    // An empty string in chosen or reference stands for the automatic choice. The vsRef texts
    // follow the rows, which come in key order whatever the order of the takes.
    struct Case
    {
        const char* what;
        std::vector<Take> takes;
        const char* chosen;
        const char* reference;          // what the build keeps
        int selectedItemId;
        std::initializer_list<const char*> vsRef;
    };

    // Item 1 is the automatic entry and the result at index i has item i + 2, so c, the third key,
    // is item 4. Each difference is the row's delay minus the reference's: with c chosen, a gives
    // 2.00 - 3.05 = -1.05. On a tie the other channel reads "+0.00ms", not the reference word. A
    // chosen id without a result is dropped from the returned table, which goes back to an empty
    // reference and item 1.
    const Case cases[] = {
        { "automatic: the earliest", { { "a", 2.00f }, { "b", 3.00f }, { "c", 3.05f } }, "", "", 1,
          { "기준", "+1.00ms", "+1.05ms" } },
        { "the furthest chosen: earlier channels negative", { { "a", 2.00f }, { "b", 3.00f }, { "c", 3.05f } }, "c", "c", 4,
          { "-1.05ms", "-0.05ms", "기준" } },
        { "equal smallest: the first in key order", { { "b", 1.5f }, { "a", 1.5f }, { "c", 2.0f } }, "", "", 1,
          { "기준", "+0.00ms", "+0.50ms" } },
        { "a hair early keeps its minus", { { "a", 2.000f }, { "b", 2.001f } }, "b", "b", 3,
          { "-0.00ms", "기준" } },
        { "a chosen channel without a result: automatic again", { { "a", 2.0f }, { "b", 1.0f } }, "gone", "", 1,
          { "+1.00ms", "기준" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const Store store (c.takes);
        const auto table = DelayTableAnalysis::build (store, c.chosen);
        EXPECT_EQ (table.referenceChannel, juce::String (c.reference));
        EXPECT_EQ (table.selectedItemId, c.selectedItemId);
        EXPECT_EQ (column (table, &DelayTableAnalysis::Row::vsRefText), texts (c.vsRef));

        // referenceChannel is empty in automatic mode, so the row flags are what show which
        // channel was picked. Exactly one row may carry the flag, also when two channels tie for
        // the earliest.
        int references = 0;
        for (const auto& row : table.rows)
            references += row.isReference ? 1 : 0;
        EXPECT_EQ (references, 1);
    }
}

TEST (DelayTableAnalysis, ComboListsNamedResultsAndAnEmptyNameKeepsItsIdButNoItem)
{
    Store store ({ { "a", 1.0f }, { "b", 2.0f }, { "c", 3.0f } });
    // The constructor lists channels in the order of the takes, so index 1 is "b". It keeps its
    // result and its entry but loses its display name.
    store.channels[1].name = {};
    const auto table = DelayTableAnalysis::build (store, "c");

    // The id list keeps "b" although the combo shows no item for it. Item ids are positions in
    // this list plus 2, so leaving "b" out would shift "c" to item 3.
    EXPECT_EQ (table.referenceIds, (std::vector<juce::String> { "a", "b", "c" }));
    ASSERT_EQ (table.referenceItems.size(), 3u);
    EXPECT_EQ (table.referenceItems[0].itemId, 1);
    EXPECT_EQ (table.referenceItems[0].text, u8 ("자동 (가장 빠른 채널)"));
    EXPECT_EQ (table.referenceItems[1].itemId, 2);
    EXPECT_EQ (table.referenceItems[1].text, "Ch a");
    EXPECT_EQ (table.referenceItems[2].itemId, 4);  // "b" used id 3 without an item
    EXPECT_EQ (table.referenceItems[2].text, "Ch c");
    EXPECT_EQ (table.selectedItemId, 4);
    EXPECT_EQ (table.rows.size(), 3u);  // the unnamed channel still has its row
    EXPECT_EQ (table.rows[1].name, "");

    // The combo's handler maps an item back to its channel, and anything else to automatic.
    EXPECT_EQ (DelayTableAnalysis::referenceForItem (2, table.referenceIds), "a");
    EXPECT_EQ (DelayTableAnalysis::referenceForItem (4, table.referenceIds), "c");
    // Item 1 is the automatic entry, 0 is what a JUCE combo box reports when nothing is selected,
    // -3 is below the range, and 5 is one past the last of three channels, whose items run from 2
    // to 4.
    for (const int id : { 1, 0, -3, 5 })
        EXPECT_EQ (DelayTableAnalysis::referenceForItem (id, table.referenceIds), "") << id;
}

TEST (DelayTableAnalysis, WithoutResultsOnlyTheAutomaticItemAndNothingElse)
{
    const Store store ({});
    // A channel is chosen although the store is empty, so this also checks that the choice falls
    // back to automatic.
    const auto table = DelayTableAnalysis::build (store, "a");
    EXPECT_TRUE (table.rows.empty());
    EXPECT_TRUE (table.referenceIds.empty());
    ASSERT_EQ (table.referenceItems.size(), 1u);
    EXPECT_EQ (table.referenceItems[0].itemId, DelayTableAnalysis::automaticItemId);
    EXPECT_EQ (table.selectedItemId, DelayTableAnalysis::automaticItemId);
    EXPECT_EQ (table.referenceChannel, "");
    EXPECT_EQ (table.instruction, "");
    EXPECT_TRUE (DelayTableAnalysis::cardRows (store).empty());
}

//==================================================================================================
// Polarity, clipping, numbers

TEST (DelayTableAnalysis, PolarityIsDecidedOnlyAboveAQuarterClarityAndAClippedTakeAsksForANewOne)
{
    // One take is checked in both views because they word it differently: an inverted channel has
    // a short word in the table and a longer one on the card. The certain flag belongs to the
    // table row, warn to the card row.
    struct Case
    {
        const char* what;
        Take take;
        const char* tablePolarity;
        bool certain;
        const char* cardPolarity;
        const char* cardDelay;
        bool warn;
    };

    // Each case beside a later channel at 5 ms, so that its delay to add is 5 - its own.
    const Case cases[] = {
        { "certain, positive", { "a", 1.0f, 40.0f, 0.9f, true }, "정상", true, "정상", "+4.00 ms", false },
        { "certain, inverted", { "a", 1.0f, 40.0f, 0.26f, false }, "역상", true, "극성 반전", "+4.00 ms", true },
        { "clarity 0.2, inverted", { "a", 1.0f, 40.0f, 0.2f, false }, "판정 불가", false, "판정 불가", "+4.00 ms", true },
        { "clarity 0.2, positive", { "a", 1.0f, 40.0f, 0.2f, true }, "판정 불가", false, "판정 불가", "+4.00 ms", true },
        { "clarity exactly 0.25", { "a", 1.0f, 40.0f, 0.25f, false }, "판정 불가", false, "판정 불가", "+4.00 ms", true },
        { "clipped", { "a", 1.0f, 40.0f, 0.9f, true, true }, "정상", true, "정상", "재측정 필요", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // "z" comes after "a" both in key order and in the channel list, so index 0 is the take
        // under test in the table and on the card alike.
        const Store store ({ c.take, { "z", 5.0f } });
        const auto table = DelayTableAnalysis::build (store, {});
        const auto& row = table.rows[0];
        EXPECT_EQ (row.polarityText, u8 (c.tablePolarity));
        EXPECT_EQ (row.polarityCertain, c.certain);
        // The measured sign is passed on even when clarity is too low to decide, so a reader of
        // the row has to look at polarityCertain first.
        EXPECT_EQ (row.polarityPositive, c.take.positive);
        EXPECT_EQ (row.clipped, c.take.clipped);
        EXPECT_EQ (row.delayText, "1.00ms");  // a clipped take still shows its arrival in the table
        EXPECT_EQ (row.snrText, "40.0");

        const auto card = DelayTableAnalysis::cardRows (store);
        ASSERT_EQ (card.size(), 2u);
        EXPECT_EQ (card[0].polarityText, u8 (c.cardPolarity));
        EXPECT_EQ (card[0].delayText, u8 (c.cardDelay));
        EXPECT_EQ (card[0].warn, c.warn);
        EXPECT_EQ (card[1].delayText, "+0.00 ms");
    }
}

TEST (DelayTableAnalysis, NumbersKeepTheirDecimalsAndAMinusThatRoundsToZero)
{
    // The float nearest to 12.345 lies slightly above it, which is why two decimals give 12.35.
    // 99.96 carries over to 100.0 at one decimal, and -0.001 and -0.04 round to zero but keep
    // their sign.
    const Store store ({ { "a", 12.345f, 15.04f }, { "b", -0.001f, -0.04f }, { "c", 0.5f, 99.96f } });
    const auto table = DelayTableAnalysis::build (store, {});
    EXPECT_EQ (column (table, &DelayTableAnalysis::Row::delayText), juce::StringArray ({ "12.35ms", "-0.00ms", "0.50ms" }));
    EXPECT_EQ (column (table, &DelayTableAnalysis::Row::snrText), juce::StringArray ({ "15.0", "-0.0", "100.0" }));
}

//==================================================================================================
// The card against the table

TEST (DelayTableAnalysis, CardCoversEnabledChannelsWithResultsInListOrderWhileTheTableCoversEveryResult)
{
    Store store ({ { "a", 1.0f }, { "b", 2.0f }, { "c", 9.0f } });
    // The list order differs from the key order, and "x" is enabled without having a result, so
    // the card has to follow the list and skip "x".
    store.channels = { { "b", "Beta", 0 }, { "x", "No result", 0 }, { "a", "Alpha", 0 }, { "c", "Gamma", 0 } };
    store.setEnabledChannels ({ "a", "b", "x" });  // "c", the furthest, switched off in the channel screen

    const auto card = DelayTableAnalysis::cardRows (store);
    ASSERT_EQ (card.size(), 2u);
    EXPECT_EQ (card[0].name, "Beta");
    EXPECT_EQ (card[0].delayText, "+0.00 ms");  // the furthest of the enabled ones
    EXPECT_EQ (card[1].name, "Alpha");
    EXPECT_EQ (card[1].delayText, "+1.00 ms");

    const auto table = DelayTableAnalysis::build (store, {});
    EXPECT_EQ (column (table, &DelayTableAnalysis::Row::name), juce::StringArray ({ "Alpha", "Beta", "Gamma" }));
    EXPECT_EQ (table.referenceIds, (std::vector<juce::String> { "a", "b", "c" }));
    // The same two channels get larger delays here than on the card, because the table measures
    // against "c" at 9.0 even though it is switched off: 9 - 1 = 8 and 9 - 2 = 7, where the card
    // has 2 - 1 = 1.
    EXPECT_EQ (table.instruction, u8 ("Alpha: DSP 지연 +8.00 ms 추가\nBeta: DSP 지연 +7.00 ms 추가\n"
                                      "(Gamma: 가장 먼 채널 — 지연 0 ms 그대로)"));

    const auto converted = toCardRows (card);
    ASSERT_EQ (converted.size(), 2u);
    EXPECT_EQ (converted[1].name, "Alpha");
    EXPECT_EQ (converted[1].polarityText, u8 ("정상"));
    EXPECT_EQ (converted[1].delayText, "+1.00 ms");
    EXPECT_FALSE (converted[1].warn);
}

//==================================================================================================
// The table's cells as painted

TEST (SweepTableModel, PaintsEachCellInTheColourOfItsRule)
{
    using Row = SweepTableModel::Row;
    // An uncertain polarity takes precedence over the sign, so the positive argument does not
    // affect the text when certain is false.
    const auto row = [] (const char* vsRef, const char* snr, bool clipped, bool certain, bool positive, bool reference)
    {
        Row r;
        r.id = "id";
        r.name = "Name";
        r.delayText = "1.00ms";
        r.vsRefText = u8 (vsRef);
        r.snrText = snr;
        r.polarityText = u8 (certain ? (positive ? "정상" : "역상") : "판정 불가");
        r.colour = 0xffa0c040;
        r.isReference = reference;
        r.polarityCertain = certain;
        r.polarityPositive = positive;
        r.clipped = clipped;
        return r;
    };

    // Texts are written as the rendered picture gives them back, without blanks; that is why the
    // undecided polarity is one word here and two in the row above.
    struct Expected { const char* vsRef; juce::uint32 vsRefColour; const char* snr; juce::uint32 snrColour; const char* polarity; juce::uint32 polarityColour; };
    // Against the reference, the reference itself is green, a minus red and other differences
    // orange. For the signal-to-noise ratio 15.1 is green, 15.0 already orange and 5.0 already
    // red. The last row has a high 60.0 but is clipped, so the overload word replaces the number,
    // in red. An undecided polarity is orange whichever sign was measured.
    const Expected expected[] = {
        { "기준", 0xff3ddc97, "15.1", 0xff3ddc97, "정상", 0xff3ddc97 },
        { "+1.00ms", 0xffff9f43, "15.0", 0xffff9f43, "판정불가", 0xffff9f43 },
        { "-1.00ms", 0xffff5d6c, "5.0", 0xffff5d6c, "역상", 0xffff5d6c },
        { "+0.50ms", 0xffff9f43, "과부하", 0xffff5d6c, "판정불가", 0xffff9f43 },
    };

    SweepTableModel model;
    model.setRows ({ row ("기준", "15.1", false, true, true, true),
                     row ("+1.00ms", "15.0", false, false, false, false),
                     row ("-1.00ms", "5.0", false, true, false, false),
                     row ("+0.50ms", "60.0", true, false, true, false) });

    ZELLookAndFeel look;
    juce::TableListBox table ({}, &model);
    table.setLookAndFeel (&look);
    SweepTableModel::setUpTable (table);
    // Four rows of 28 pixels need 112, so all of them are visible below the header without
    // scrolling. The width has to leave some space to the right of the last column, where the row
    // background is sampled.
    table.setSize (400, 200);
    // The list box keeps its own row count, so it has to ask the model again before it is drawn.
    table.updateContent();

    EXPECT_EQ (table.getRowHeight(), 28);
    EXPECT_EQ (table.getHeader().getNumColumns (true), 5);
    EXPECT_EQ (table.getHeader().getColumnName (5), u8 ("극성"));
    EXPECT_EQ (table.getHeader().getColumnWidth (1), 120);

    const auto r = viewpictures::render (table);
    // Columns are addressed by their ids, 1 to 5, while rows count from 0. The true asks for
    // positions relative to the table's own corner, which is the coordinate system of the rendered
    // picture.
    const auto cell = [&] (int column, int rowNumber) { return table.getCellPosition (column, rowNumber, true).toFloat(); };

    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto& e = expected[i];
        EXPECT_EQ (r.textIn (cell (1, i)), "Name");
        // The name is painted in the channel's own colour from the row, while the delay below has
        // one fixed colour for every row.
        EXPECT_EQ (r.colourIn (cell (1, i)), juce::Colour (0xffa0c040));
        EXPECT_EQ (r.textIn (cell (2, i)), "1.00ms");
        EXPECT_EQ (r.colourIn (cell (2, i)), juce::Colour (0xff4fd1ff));
        EXPECT_EQ (r.textIn (cell (3, i)), u8 (e.vsRef));
        EXPECT_EQ (r.colourIn (cell (3, i)), juce::Colour (e.vsRefColour));
        EXPECT_EQ (r.textIn (cell (4, i)), u8 (e.snr));
        EXPECT_EQ (r.colourIn (cell (4, i)), juce::Colour (e.snrColour));
        EXPECT_EQ (r.textIn (cell (5, i)), u8 (e.polarity));
        EXPECT_EQ (r.colourIn (cell (5, i)), juce::Colour (e.polarityColour));

        // The row background alternates from the first row, which counts as even.
        const auto rowArea = cell (5, i).toNearestInt();
        // The sample lies 8 pixels past the last column and comes from the picture without text,
        // so neither cell contents nor glyph edges can change the pixel.
        const auto background = r.withoutText.getPixelAt (rowArea.getRight() + 8, rowArea.getCentreY());
        EXPECT_EQ (background, juce::Colour (i % 2 != 0 ? 0xff141b24 : 0xff0e131a));
    }

    EXPECT_TRUE (viewpictures::drewText (r, u8 ("과부하"), cell (4, 3)));
    EXPECT_EQ (r.textIn (cell (4, 4)), "");  // no row beyond the list
    table.setLookAndFeel (nullptr);
}

//==================================================================================================
// Long texts in labels of the program's look and feel

namespace
{
    // Glyphs on one line share the same vertical origin, so the number of distinct baselines is
    // the number of lines drawn.
    struct DrawnLabel
    {
        viewpictures::Rendered picture;
        std::set<float> baselines;
    };

    DrawnLabel drawLabel (const juce::String& text, int width, int height)
    {
        ZELLookAndFeel look;
        juce::Label label;
        label.setLookAndFeel (&look);
        label.setFont (juce::Font (13.0f));
        label.setJustificationType (juce::Justification::topLeft);
        label.setText (text, juce::dontSendNotification);
        label.setSize (width, height);

        DrawnLabel drawn { viewpictures::render (label), {} };
        for (const auto& g : drawn.picture.glyphs)
            drawn.baselines.insert (g.origin.y);

        // The label must not refer to the look and feel once that is destroyed; detaching it here
        // keeps this true whatever the order of the local variables.
        label.setLookAndFeel (nullptr);
        return drawn;
    }
}

TEST (DelayTableAnalysis, ATallLabelDrawsAParagraphOnAsManyLinesAsItNeeds)
{
    // One paragraph without line breaks, about five times as wide as the label: cut at two lines,
    // the second was squeezed and then ended with an ellipsis.
    const auto text = u8 ("측정이 끝난 채널마다 가장 늦게 도착하는 채널에 맞춰 DSP 딜레이를 더하세요. "
                          "가장 먼 채널은 0ms로 둡니다. 극성이 반전된 채널은 DSP에서 극성을 바꾼 뒤 다시 측정하세요.");
    const auto drawn = drawLabel (text, 200, 140);
    // Comparing the complete text shows that no word was dropped and no ellipsis was added. The
    // line count below is a minimum, since the exact wrapping depends on the font's metrics.
    EXPECT_EQ (drawn.picture.textIn ({ 0.0f, 0.0f, 200.0f, 140.0f }), viewpictures::withoutBlanks (text));
    EXPECT_GE (drawn.baselines.size(), 5u);

    // JUCE fits each wrapped line to the width by a hair; a line squeezed to fit the rest of the
    // text in would show as a much smaller scale.
    for (const auto& g : drawn.picture.glyphs)
        EXPECT_GT (g.font.getHorizontalScale(), 0.95f);
}

TEST (DelayTableAnalysis, ATallLabelDrawsEveryInstructionLine)
{
    // Text with line breaks is laid out line by line whatever the line limit; this holds the
    // instruction label to it should the drawing change.
    const Store store ({ { "a", 1.0f }, { "b", 2.0f }, { "c", 3.0f }, { "d", 4.0f }, { "e", 9.0f } });
    const auto text = DelayTableAnalysis::build (store, {}).instruction;
    ASSERT_EQ (juce::StringArray::fromLines (text).size(), 5);

    // At this width each instruction line fits without wrapping, so the baselines must number
    // exactly five; a sixth would mean a wrapped line, a fourth as the last a lost one.
    const auto drawn = drawLabel (text, 400, 120);
    EXPECT_EQ (drawn.picture.textIn ({ 0.0f, 0.0f, 400.0f, 120.0f }), viewpictures::withoutBlanks (text.removeCharacters ("\n")));
    EXPECT_EQ (drawn.baselines.size(), 5u);
}

} // namespace delay_table_analysis_test
