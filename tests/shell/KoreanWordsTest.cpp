// What the installer reads is Korean: the screens (their widgets and what they paint), the help and
// the manual, the reports and JUCE's own texts in the program's table hold no English word and no
// internal name, only the names of tests/support/LatinWords.h that the installer uses as they are.
// A failure names the text and its words.

#include "guide/ManualFigures.h"
#include "help/ManualPanel.h"
#include "help/MenuHelpTexts.h"
#include "session/charts/ReportCharts.h"
#include "session/file/HtmlReport.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "setup/ChannelsPanel.h"
#include "shell/DemoSession.h"
#include "shell/MainComponent.h"
#include "shell/NavigationTable.h"
#include "shell/ScreenTable.h"
#include "shell/Translations.h"
#include "timealign/SweepPanel.h"
#include "tests/session/ReportFixtures.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/LatinWords.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <cmath>
#include <functional>
#include <memory>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace korean_words_test
{

namespace
{
    using testsupport::u8;

    // Reports every text with words the list does not explain, once per text.
    class Reader
    {
    public:
        void read (const juce::String& where, const juce::String& text)
        {
            auto words = latinwords::unexplainedWords (text);
            for (const auto& word : ownNames)
                words.removeString (word);
            if (words.isEmpty() || ! seen.insert (where + "\n" + text).second)
                return;
            ADD_FAILURE() << where << ": \"" << text << "\" has " << words.joinIntoString (", ").quoted();
        }

        // The names the machine gives the device the program opened and its channels (a JACK
        // server's "system" and "capture_1", a card's own name): the installer's hardware, shown
        // as the system names it.
        void allowTheDevicesNames (juce::AudioDeviceManager& manager)
        {
            auto* device = manager.getCurrentAudioDevice();
            if (device == nullptr)
                return;
            juce::StringArray names (device->getName());
            names.addArray (device->getInputChannelNames());
            names.addArray (device->getOutputChannelNames());
            const auto setup = manager.getAudioDeviceSetup();
            names.add (setup.inputDeviceName);
            names.add (setup.outputDeviceName);
            for (const auto& name : names)
                for (const auto& word : latinwords::wordsOf (name))
                    ownNames.addIfNotAlreadyThere (word);
        }

    private:
        std::set<juce::String> seen;
        juce::StringArray ownNames;
    };

    // The characters a picture's glyphs stand for, in drawing order: a line ends where the baseline
    // moves, and a blank stands wherever one glyph does not follow the one before on its line (a
    // blank draws no glyph, so a word ends at a gap).
    juce::String drawnText (const std::vector<viewpictures::DrawnGlyph>& glyphs)
    {
        juce::String text;
        const viewpictures::DrawnGlyph* previous = nullptr;

        for (const auto& g : glyphs)
        {
            const auto c = static_cast<juce::juce_wchar> (g.glyph);

            if (previous != nullptr)
            {
                const auto advance = previous->font.getStringWidthFloat (juce::String::charToString (static_cast<juce::juce_wchar> (previous->glyph)));
                const auto expectedX = previous->origin.x + advance;
                const auto tolerance = 0.15f * g.font.getHeight();
                if (std::abs (g.origin.y - previous->origin.y) >= 0.5f)
                    text << "\n";
                else if (std::abs (g.origin.x - expectedX) >= tolerance)
                    text << " ";
            }

            text += c;
            previous = &g;
        }

        return text;
    }

    // The texts that widgets hold: text buttons, toggles and tabs, labels, tooltips, the placeholder
    // of a text field, a combo box's choices and its texts for no choice, a table's column names.
    // The audio device chooser lists the devices and channels the system names: only its labels are
    // the program's (through the translations).
    void readWidgets (juce::Component& c, const juce::String& where, Reader& reader)
    {
        if (! c.isVisible())
            return;

        const auto name = where + " › " + juce::String (typeid (c).name());

        if (auto* tip = dynamic_cast<juce::TooltipClient*> (&c))
            reader.read (name + " (tooltip)", tip->getTooltip());

        if (auto* selector = dynamic_cast<juce::AudioDeviceSelectorComponent*> (&c))
        {
            std::function<void (juce::Component&)> labels = [&] (juce::Component& child)
            {
                if (auto* label = dynamic_cast<juce::Label*> (&child); label != nullptr && dynamic_cast<juce::ComboBox*> (child.getParentComponent()) == nullptr)
                    reader.read (name, label->getText());
                for (auto* grandChild : child.getChildren())
                    labels (*grandChild);
            };
            labels (*selector);
            return;
        }

        if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            reader.read (name, button->getButtonText());
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
            reader.read (name, toggle->getButtonText());
        else if (auto* tab = dynamic_cast<juce::TabBarButton*> (&c))
            reader.read (name, tab->getButtonText());
        else if (auto* label = dynamic_cast<juce::Label*> (&c); label != nullptr && dynamic_cast<juce::ComboBox*> (c.getParentComponent()) == nullptr)
            reader.read (name, label->getText());
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
            reader.read (name + " (placeholder)", editor->getTextToShowWhenEmpty());
        else if (auto* header = dynamic_cast<juce::TableHeaderComponent*> (&c))
            for (int i = 0; i < header->getNumColumns (false); ++i)
                reader.read (name + " (column)", header->getColumnName (header->getColumnIdOfIndex (i, false)));

        if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            reader.read (name, box->getTextWhenNothingSelected());
            reader.read (name, box->getTextWhenNoChoicesAvailable());
            for (int i = 0; i < box->getNumItems(); ++i)
                reader.read (name + " (choice)", box->getItemText (i));
            return;
        }

        for (auto* child : c.getChildren())
            readWidgets (*child, where, reader);
    }

    // The areas whose painted text is the system's: the audio device chooser's.
    juce::RectangleList<float> systemAreas (juce::Component& c, juce::Component& picture)
    {
        juce::RectangleList<float> areas;
        std::function<void (juce::Component&)> visit = [&] (juce::Component& child)
        {
            if (dynamic_cast<juce::AudioDeviceSelectorComponent*> (&child) != nullptr)
                areas.add (viewpictures::area (child, picture));
            else
                for (auto* grandChild : child.getChildren())
                    visit (*grandChild);
        };
        visit (c);
        return areas;
    }

    void readPainted (juce::Component& picture, const juce::String& where, Reader& reader)
    {
        const auto rendered = viewpictures::render (picture);
        const auto system = systemAreas (picture, picture);
        std::vector<viewpictures::DrawnGlyph> glyphs;
        for (const auto& g : rendered.glyphs)
            if (! system.containsPoint (g.origin))
                glyphs.push_back (g);
        for (const auto& line : juce::StringArray::fromLines (drawnText (glyphs)))
            reader.read (where + " (painted)", line);
    }

    using shelltest::ScopedKorean;
}

//==================================================================================================
// The check itself: English words and internal names are found, the installer's names pass.
TEST (KoreanWords, TheCheckFindsEnglishAndPassesTheInstallersOwnNames)
{
    struct Case
    {
        const char* text;
        juce::StringArray unexplained;
    };

    const Case cases[] = {
        { "\"Live EQ\"에서 직접 조정", { "Live" } },
        { "Time Alignment에서 측정하세요", { "Time", "Alignment" } },
        { "FL Tweeter: add +2.50ms DSP delay", { "add", "delay" } },
        { "FR Tweeter · Sub Center · Ctr Woofer", {} },
        { "-20 dBFS · 94 dB SPL · 1 kHz · 24 dB/oct", {} },
        { "L/R · A/B · Q 1.41 · T20 · 1/3 oct", {} },
        { ".zel 파일 · *.csv 파일", {} },
        { "AUTO · JACK · ALSA · PDF · HTML · CSV · THD · RTA · EQ", {} },
        { "Rub & Buzz · Linkwitz-Riley · ISO 3382", {} },
        { "Measure All을 누르세요", { "Measure", "All" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (latinwords::unexplainedWords (u8 (c.text)), c.unexplained) << c.text;

    // "2.50ms": the digits end no word, so "ms" stands as the unit it is.
    EXPECT_EQ (latinwords::wordsOf ("2.50ms"), juce::StringArray ("ms"));
    EXPECT_EQ (latinwords::wordsOf (u8 ("파일.zel의 x")), juce::StringArray());
}

// Painted text comes back with its blanks: two words drawn apart read as two.
TEST (KoreanWords, PaintedTextKeepsItsWordsApart)
{
    const auto rendered = viewpictures::render (300, 40, [] (juce::Graphics& g)
    {
        g.setColour (juce::Colours::white);
        g.setFont (15.0f);
        g.drawText (u8 ("Sub Center 측정"), 0, 0, 300, 20, juce::Justification::left);
        g.drawText ("Live", 0, 20, 300, 20, juce::Justification::left);
    }, juce::Colours::black);

    EXPECT_EQ (drawnText (rendered.glyphs), u8 ("Sub Center 측정\nLive"));
}

//==================================================================================================
class KoreanWordsOnScreens : public ::testing::Test
{
protected:
    void SetUp() override { testsupport::useTemporarySettingsFolder(); }

    ScopedKorean korean;
    shelltest::ScopedAnimations animations { false };
};

// Every screen of the table in the main window, with every channel on (the fullest lists and
// cards), its widgets and what it paints; and the navigation's own names.
TEST_F (KoreanWordsOnScreens, EveryScreenSpeaksKoreanBesideTheInstallersNames)
{
    Reader reader;

    for (const auto& stage : navigationTable())
    {
        reader.read ("navigation", stage.name);
        reader.read ("navigation", stage.title);
        for (const auto& group : stage.groups)
        {
            reader.read ("navigation", group.label);
            for (const auto& item : group.items)
                reader.read ("navigation", item.label);
        }
    }

    MainComponent mc;
    mc.channels().getAllOnButton().onClick();
    mc.setSize (1440, 900);
    reader.allowTheDevicesNames (mc.getEngine().getDeviceManager());

    const auto readEveryScreen = [&] (const juce::String& state)
    {
        for (const auto& row : screenTable())
        {
            mc.showPanel (row.key);
            testsupport::runPendingMessages();
            const juce::String where = juce::String ("screen \"") + row.key + "\", " + state;
            readWidgets (mc, where, reader);
            readPainted (mc, where, reader);
        }
    };

    readEveryScreen ("nothing measured");

    // Four channels measured: the time-alignment screen's every tab, and every screen that shows
    // the takes.
    std::vector<Session::Measurement> takes;
    for (const auto* id : { "fl_tw", "fr_tw", "fl_mw", "fr_mw" })
    {
        auto m = DemoSession::makeMeasurement (id, 3.0f, 2.0f, 1.0f + 0.3f * static_cast<float> (takes.size()));
        m.name = channelDisplayName (id, {});
        takes.push_back (std::move (m));
    }
    mc.sweep().setResults (takes);

    mc.showPanel ("sweep");
    for (int tab = 1; tab <= 4; ++tab)
    {
        mc.sweep().selectTab (tab);
        testsupport::runPendingMessages();
        const auto where = "screen \"sweep\", tab " + juce::String (tab);
        readWidgets (mc, where, reader);
        readPainted (mc, where, reader);
    }

    readEveryScreen ("four channels measured");
}

//==================================================================================================
// Each screen's help, and the manual's chapters with the buttons they explain.
TEST (KoreanWords, TheHelpAndTheManualSpeakKorean)
{
    Reader reader;

    for (auto* row = menuHelpRows(); row->id != nullptr; ++row)
    {
        const juce::String where = juce::String ("help \"") + row->id + "\"";
        reader.read (where, u8 (row->title));
        for (const auto& line : juce::StringArray::fromLines (u8 (row->text)))
            reader.read (where, line);
    }

    ManualPanel manual;
    for (const auto& chapter : manual.getChapters())
    {
        const auto where = "manual \"" + chapter.title + "\"";
        reader.read (where, chapter.title);
        for (const auto& block : chapter.blocks)
        {
            for (const auto& line : juce::StringArray::fromLines (block.text))
                reader.read (where, line);
            for (const auto& item : block.items)
                reader.read (where, item);
            for (const auto& callout : block.callouts)
            {
                reader.read (where + " (button)", callout.label);
                reader.read (where, callout.text);
            }
        }
    }

    // The figures the manual and the guide window draw, with their captions.
    for (int kind = 0; kind < 8; ++kind)
    {
        const auto where = "figure " + juce::String (kind + 1);
        reader.read (where, ManualFigures::caption (kind));
        const int width = 900;
        const auto rendered = viewpictures::render (width, ManualFigures::height (kind, width) + 40, [kind] (juce::Graphics& g)
        {
            ManualFigures::draw (g, kind, { 0, 40, width, ManualFigures::height (kind, width) });
        }, Palette::background);
        for (const auto& line : juce::StringArray::fromLines (drawnText (rendered.glyphs)))
            reader.read (where + " (painted)", line);
    }
}

//==================================================================================================
// The reports of a record with every section: the HTML's text (tags and style left aside), the CSV,
// the PDF's pages as painted, and the pictures' titles.
TEST (KoreanWords, TheReportsSpeakKorean)
{
    Reader reader;
    auto data = reportfixtures::fullSession();
    data.title = {};   // the job fields are the installer's own
    data.vehicle = {};
    data.engineer = {};

    ReportPages::ChartList charts;
    for (const auto which : Session::allReportCharts)
    {
        reader.read ("report picture title", Session::reportChartTitle (which));
        charts.emplace_back (Session::reportChartTitle (which), reportfixtures::solid (1230, 700, juce::Colours::grey));
    }

    // The HTML without its style sheet, tags and the pictures' data.
    auto html = juce::String::fromUTF8 (Session::htmlReportText (data, charts, juce::Time (2024, 4, 1, 13, 45)).c_str());
    html = html.fromFirstOccurrenceOf ("</style>", false, false);
    for (const auto& line : juce::StringArray::fromLines (html))
    {
        juce::String text;
        bool inTag = false;
        for (const auto c : line)
        {
            if (c == '<')
                inTag = true;
            else if (c == '>')
            {
                inTag = false;
                text << " ";
            }
            else if (! inTag)
                text += c;
        }
        // Entities read as one blank: none is a word.
        juce::String plain;
        for (int i = 0; i < text.length(); ++i)
        {
            const auto end = text.indexOfChar (i, ';');
            if (text[i] == '&' && end > i && end - i <= 8)
            {
                plain << " ";
                i = end;
            }
            else
            {
                plain += text[i];
            }
        }
        reader.read ("HTML report", plain.trim());
    }

    for (const auto& line : juce::StringArray::fromLines (juce::String::fromUTF8 (Session::csvText (data).c_str())))
        reader.read ("CSV", line);

    for (int page = 0; page < ReportPages::pageCount (data, charts); ++page)
    {
        const auto rendered = reportfixtures::paintedPage (data, charts, page);
        for (const auto& line : juce::StringArray::fromLines (drawnText (rendered.glyphs)))
            reader.read ("PDF page " + juce::String (page + 1), line);
    }
}

//==================================================================================================
// JUCE's own texts as the program's table turns them into Korean.
TEST (KoreanWords, TheTranslationsSpeakKorean)
{
    Reader reader;
    ScopedKorean korean;
    const auto& mappings = juce::LocalisedStrings::getCurrentMappings()->getMappings();
    for (const auto& key : mappings.getAllKeys())
        reader.read ("translation of \"" + key + "\"", mappings[key].replace ("FLNM", {}));   // JUCE's place for the file's name
}

} // namespace korean_words_test
