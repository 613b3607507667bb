// Every screen of the program's table, built in the main component at the standard window size
// (1440 x 900), at the window the program opens with (1400 x 860) and at the smallest (1100 x 700),
// with every channel on, without a device and its start controls refused, on devices of eight and of
// four outputs with them running, and on a device that never calls back once each screen's time
// limit has passed: the text of every label, text button, toggle button and combo box it
// shows fits the part of its box that is on screen, in the font the look and feel draws it with, and
// no widget painted after it lies over it. A text that does not fit is squeezed, shrunk, cut or ended
// with "..." by JUCE, and the installer reads something else than what it says.

#include "core/ChannelCatalogue.h"
#include "core/DeviceCheck.h"
#include "core/StimulusRecorder.h"
#include "distortion/DistortionPanel.h"
#include "distortion/ImpedancePanel.h"
#include "levels/ChannelCenterPanel.h"
#include "levels/ImagingPanel.h"
#include "help/MenuInfoPanel.h"
#include "setup/ChannelsPanel.h"
#include "setup/ReferenceLevelAnalysis.h"
#include "shell/DemoSession.h"
#include "shell/MainComponent.h"
#include "shell/ScreenTable.h"
#include "shell/ZELLookAndFeel.h"
#include "tuning/XoverPanel.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/FixedAudioDevice.h"
#include "tests/support/ViewPictures.h"
#include "timealign/IRLanes.h"
#include "timealign/SweepPanel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <set>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace screen_text_fit_test
{

namespace
{
    // The part of a widget's box that the user sees, in the screen's coordinates: cut by every
    // parent on the way up. Inside a viewport the user scrolls up and down to whatever lies there,
    // so from the viewport up only the sides cut, as long as the viewport can show the widget
    // whole: it is no taller than the view, and a viewed component taller than the view has the
    // scroll bar to reach it. Otherwise the widget is cut where the view stands now.
    juce::Rectangle<int> visibleArea (const juce::Component& widget, const juce::Component& screen)
    {
        auto area = widget.getLocalBounds();
        const juce::Component* child = &widget;
        bool scrolls = false;

        for (auto* parent = widget.getParentComponent(); parent != nullptr && child != &screen;
             child = parent, parent = parent->getParentComponent())
        {
            area += child->getPosition();
            const auto inside = parent->getLocalBounds();
            // The viewed component (child) inside the viewport's holder (parent). A short view (a
            // list of a row or two) that shows a widget in part reads as cut, whatever it scrolls
            // to: the installer sees half a row and no reason to scroll.
            if (auto* viewport = dynamic_cast<const juce::Viewport*> (parent->getParentComponent()); viewport != nullptr && ! scrolls)
            {
                const bool taller = child->getHeight() > viewport->getViewHeight();
                const auto now = area.getIntersection (inside);
                const bool halfShown = ! now.isEmpty() && now != area && viewport->getViewHeight() < 3 * area.getHeight();
                scrolls = ! halfShown && area.getHeight() <= viewport->getViewHeight()
                       && (! taller || const_cast<juce::Viewport*> (viewport)->getVerticalScrollBar().isVisible());
            }
            area = scrolls ? area.withLeft (std::max (area.getX(), inside.getX())).withRight (std::min (area.getRight(), inside.getRight()))
                           : area.getIntersection (inside);
            if (area.getWidth() <= 0)
                return {};
        }

        return area;
    }

    bool showing (const juce::Component& widget, const juce::Component& screen)
    {
        for (auto* c = &widget; c != nullptr && c != &screen; c = c->getParentComponent())
            if (! c->isVisible())
                return false;
        return true;
    }

    // The lines the text takes when wrapped at the width, without squeezing, and its widest line.
    struct Wrapped
    {
        int lines = 0;
        float width = 0.0f;
    };

    Wrapped wrap (const juce::String& text, const juce::Font& font, float width)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addJustifiedText (font, text, 0.0f, 0.0f, width, juce::Justification::left);

        std::set<int> baselines;
        Wrapped w;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& g = glyphs.getGlyph (i);
            baselines.insert (juce::roundToInt (g.getBaselineY()));
            if (! g.isWhitespace())
                w.width = std::max (w.width, g.getRight());
        }
        w.lines = static_cast<int> (baselines.size());
        return w;
    }

    struct Misfit
    {
        juce::String widget, text, why;
    };

    // Whether the text fits the area (widget coordinates) at the font on at most maxLines lines,
    // as much of the area as is visible; why not, when it does not.
    juce::String misfit (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                         juce::Rectangle<int> visibleInWidget, int maxLines)
    {
        const auto seen = area.getIntersection (visibleInWidget);
        if (seen.getWidth() < area.getWidth() - 1 || seen.getHeight() < std::min (area.getHeight(), juce::roundToInt (std::ceil (font.getHeight()))))
            return "its box is cut to " + seen.toString() + " of " + area.toString();

        // Half a pixel: boxes are whole pixels, glyph widths are not.
        const auto w = wrap (text, font, static_cast<float> (area.getWidth()) + 0.5f);
        const auto lines = std::min (maxLines, std::max (1, static_cast<int> (std::floor ((static_cast<float> (area.getHeight()) + 1.0f) / font.getHeight()))));

        if (w.width > static_cast<float> (area.getWidth()) + 0.5f)
            return "a word is " + juce::String (w.width, 1) + " px wide in " + juce::String (area.getWidth()) + " px";
        if (w.lines > lines)
            return juce::String (w.lines) + " lines of " + juce::String (font.getHeight(), 1) + " px where " + juce::String (lines)
                 + " fit (" + area.toString() + ")";
        return {};
    }

    juce::String describe (const juce::Component& c)
    {
        const auto name = c.getName().isNotEmpty() ? c.getName() : c.getComponentID();
        return juce::String (typeid (c).name()) + (name.isNotEmpty() ? " \"" + name + "\"" : juce::String())
             + " at " + c.getBounds().toString();
    }

    // Where the text's glyphs go inside the area (widget coordinates): as wide and as many lines
    // as it takes there, placed by the justification.
    juce::Rectangle<int> inkArea (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area,
                                  juce::Justification justification)
    {
        const auto w = wrap (text, font, static_cast<float> (area.getWidth()) + 0.5f);
        const auto ink = juce::Rectangle<int> (0, 0, std::min (area.getWidth(), juce::roundToInt (std::ceil (w.width))),
                                               std::min (area.getHeight(), juce::roundToInt (std::ceil (font.getHeight() * static_cast<float> (std::max (1, w.lines))))));
        return justification.appliedToRectangle (ink, area);
    }

    // The first visible widget painted after this one (a later sibling of it or of a parent of it
    // inside the screen) that lies over the area (widget coordinates); empty when none does.
    juce::String coveredBy (const juce::Component& widget, juce::Rectangle<int> areaInWidget, const juce::Component& screen)
    {
        const auto area = screen.getLocalArea (&widget, areaInWidget);
        if (area.isEmpty())
            return {};

        for (auto* node = &widget; node != &screen; node = node->getParentComponent())
        {
            auto* parent = node->getParentComponent();
            if (parent == nullptr)
                break;

            for (int i = parent->getIndexOfChildComponent (node) + 1; i < parent->getNumChildComponents(); ++i)
            {
                auto* sibling = parent->getChildComponent (i);
                if (! showing (*sibling, screen) || sibling->getAlpha() <= 0.0f)
                    continue;
                const auto siblingArea = screen.getLocalArea (parent, sibling->getBounds().getIntersection (parent->getLocalBounds()));
                if (siblingArea.intersects (area))
                    return describe (*sibling);
            }
        }
        return {};
    }

    // Every text of the screen's widgets that does not fit, or that a later widget covers.
    std::vector<Misfit> misfitsOf (juce::Component& screen)
    {
        std::vector<Misfit> found;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
        {
            for (auto* child : c.getChildren())
                visit (*child);

            if (&c == &screen || ! showing (c, screen))
                return;

            const auto visible = visibleArea (c, screen) - screen.getLocalArea (&c, c.getLocalBounds()).getPosition();
            const auto note = [&] (const juce::String& text, const juce::String& why)
            {
                if (why.isNotEmpty())
                    found.push_back ({ describe (c), text, why });
            };
            const auto noteCover = [&] (const juce::String& text, juce::Rectangle<int> ink)
            {
                if (const auto by = coveredBy (c, ink, screen); by.isNotEmpty())
                    found.push_back ({ describe (c), text, "covered by " + by });
            };

            if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            {
                // The selected text and every choice: each is shown in the box when chosen.
                const auto text = ZELLookAndFeel::comboBoxTextArea (box->getWidth(), box->getHeight());
                const auto area = ZELLookAndFeel::labelTextArea (text.getWidth(), text.getHeight()) + text.getPosition();
                juce::StringArray texts { box->getText() };
                for (int i = 0; i < box->getNumItems(); ++i)
                    texts.addIfNotAlreadyThere (box->getItemText (i));
                texts.removeEmptyStrings();
                for (const auto& t : texts)
                    note (t, misfit (t, juce::Font (15.0f), area, visible, 1));
                noteCover (box->getText(), area);
                return;
            }

            if (auto* label = dynamic_cast<juce::Label*> (&c))
            {
                if (dynamic_cast<juce::ComboBox*> (c.getParentComponent()) != nullptr || label->getText().isEmpty()
                    || label->isBeingEdited())
                    return;
                const auto font = label->getFont();
                const auto area = ZELLookAndFeel::labelTextArea (label->getWidth(), label->getHeight());
                note (label->getText(), misfit (label->getText(), font, area, visible,
                                                ZELLookAndFeel::labelMaximumLines (area.getHeight(), font.getHeight())));
                noteCover (label->getText(), inkArea (label->getText(), font, area, label->getJustificationType()));
                return;
            }

            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (&c))
            {
                if (toggle->getButtonText().isNotEmpty())
                {
                    const auto area = ZELLookAndFeel::switchGeometry (toggle->getWidth(), toggle->getHeight(), false).textArea;
                    note (toggle->getButtonText(), misfit (toggle->getButtonText(), juce::Font (15.0f), area, visible, 2));
                    noteCover (toggle->getButtonText(), inkArea (toggle->getButtonText(), juce::Font (15.0f), area, juce::Justification::centredLeft));
                }
                return;
            }

            if (auto* button = dynamic_cast<juce::TextButton*> (&c))
            {
                // Button texts stay on one line and shrink where they are too wide: at the button's
                // own font size they must fit.
                const auto text = button->getButtonText();
                if (text.isNotEmpty())
                {
                    const juce::Font font (ZELLookAndFeel::textButtonFontHeight (button->getHeight()), juce::Font::bold);
                    const auto area = ZELLookAndFeel::buttonTextArea (button->getWidth(), button->getHeight());
                    note (text, misfit (text, font, area, visible, 1));
                    noteCover (text, inkArea (text, font, area, juce::Justification::centred));
                }
            }
        };

        visit (screen);
        return found;
    }

    // The window sizes every screen is checked at: the standard, the one the program opens with,
    // and the smallest.
    struct WindowSize
    {
        int width, height;
    };
    const WindowSize windowSizes[] = { { 1440, 900 }, { 1400, 860 }, { 1100, 700 } };

    // The start control of each screen that measures or plays, by its idle text.
    struct Start
    {
        const char* key;
        const char* button;
    };
    const Start starts[] = {
        { "distortion", "스윕 시작" }, { "rta", "측정 시작" }, { "spl", "시작" }, { "thd", "시작" },
        { "acoustics", "시작" }, { "liveeq", "재생" }, { "soundmeter", "시작" }, { "spectrogram", "시작" },
        { "scope", "시작" }, { "pinknoise", "시작" }, { "imaging", "측정 시작" }, { "dashpos", "순차 재생" },
        { "channelcenter", "재생" }, { "levelmatch", "마이크 시작" }, { "lr_level", "마이크 시작" },
        { "channel_target", "핑크노이즈 재생" }, { "impedance", "측정" }, { "reflevel", "기준 신호 재생" },
    };

    // What the window holds while its screens are checked.
    struct State
    {
        const char* name;
        int outputs;         // of the device, which never calls back; none without one
        bool pressStart;     // each screen's start control pressed before it is checked
        bool timeLimitPassed = false;   // and then the screen's time limit passed
    };
    const State states[] = {
        { "no device", 0, false },
        { "refused", 0, true },
        { "running on 8 outputs", 8, true },
        { "running on 4 outputs", 4, true },
        { "timed out", 8, true, true },
    };

    // The screens that give up on a device that never calls back, and how the test sees them still
    // running. Each records through a StimulusRecorder, whose silence limit (counted from the start,
    // no block having come) ends the take before the screen's own limit would: the screen then
    // says so in its own words. The others keep running, and are checked as they are.
    struct TimeLimited
    {
        const char* key;
        bool (*running) (juce::Component&);
    };
    const TimeLimited timeLimited[] = {
        { "distortion", [] (juce::Component& c) { auto* s = dynamic_cast<DistortionPanel*> (&c); return s != nullptr && s->isRunning(); } },
        { "impedance", [] (juce::Component& c) { auto* s = dynamic_cast<ImpedancePanel*> (&c); return s != nullptr && s->isRunning(); } },
        { "channelcenter", [] (juce::Component& c) { auto* s = dynamic_cast<ChannelCenterPanel*> (&c); return s != nullptr && s->getState() != ChannelCenterPanel::idle; } },
        { "imaging", [] (juce::Component& c) { auto* s = dynamic_cast<ImagingPanel*> (&c); return s != nullptr && s->getState() != ImagingPanel::idle; } },
    };

    // Passes the time limit of the screen just started, if it has one: the recorders' clock moves on
    // past their silence limit, and the screen gives up on its next ticks.
    ::testing::AssertionResult passTimeLimit (const char* key, juce::Component& screen)
    {
        for (const auto& limited : timeLimited)
        {
            if (juce::String (limited.key) != key)
                continue;
            if (! limited.running (screen))
                return ::testing::AssertionFailure() << key << " did not start";
            StimulusRecorder::advanceClockForTests (StimulusRecorder::silenceLimitMs + 1.0);
            if (auto waited = testsupport::pumpUntil ([&] { return ! limited.running (screen); }); ! waited)
                return waited << ": " << key << " still runs past its time limit";
        }
        return ::testing::AssertionSuccess();
    }

    // Eight channels measured on the time-alignment screen, each arriving later than the one
    // before, the last one latest of all: its label lies furthest right, where the values card is.
    const char* const eightChannels[] = { "fl_tw", "fr_tw", "fl_mr", "fr_mr", "fl_wf", "fr_wf", "rr_wf", "sub_c" };

    void measureEightChannels (SessionModel& model)
    {
        const auto& ids = eightChannels;
        std::vector<Session::Measurement> takes;
        float delay = 0.4f;
        for (const auto* id : ids)
        {
            const auto* channel = ChannelCatalogue::instance().findById (id);
            if (channel == nullptr)
                continue;
            auto m = DemoSession::makeMeasurement (channel->name, 2.0f, 1.0f, delay);
            m.id = id;
            takes.push_back (std::move (m));
            delay += 0.45f;
        }
        model.setResults (takes);
    }

    // The main component on a device that opens with the given outputs (and as many inputs) and
    // never calls back: whatever starts on it keeps running.
    ::testing::AssertionResult openDeviceOf (MainComponent& mc, int outputs)
    {
        auto& manager = mc.getEngine().getDeviceManager();
        manager.addAudioDeviceType (std::make_unique<testsupport::FixedDeviceType> (48000.0, 512, outputs, outputs));
        manager.setCurrentAudioDeviceType (testsupport::FixedDeviceType::name, true);
        testsupport::runPendingMessages();
        if (mc.getEngine().isDeviceRunning())
            return ::testing::AssertionSuccess();
        auto* device = manager.getCurrentAudioDevice();
        return ::testing::AssertionFailure() << "the device of " << outputs << " outputs did not start: type "
                                             << manager.getCurrentAudioDeviceType() << ", device "
                                             << (device != nullptr ? device->getName() + (device->isPlaying() ? " playing" : " stopped") : juce::String ("none"))
                                             << ", state " << static_cast<int> (mc.getEngine().getDeviceState());
    }

    // A refusal stands near the control pressed: on its row, or on a row above or below it within
    // this distance, so that the installer's eye finds it where it was.
    constexpr int refusalReach = 72;

    class ScreenTexts : public ::testing::Test
    {
    protected:
        void SetUp() override { testsupport::useTemporarySettingsFolder(); }

        shelltest::ScopedAnimations animations { false };
        testsupport::TempFolder temp;
    };
}

// The checker itself, on widgets whose fit is known: a label one pixel short of its text, a
// label that wraps into the lines it has, a button whose text would shrink, a combo with one choice
// too wide, a label cut by its parent's edge, a label that a later widget lies over, and a list of
// two rows in a view one and a half rows high.
TEST (ScreenTextFit, TheCheckFindsTextsThatDoNotFit)
{
    const ZELLookAndFeel look;
    juce::Component screen;
    screen.setSize (400, 300);

    const juce::Font font (15.0f);
    const auto text = juce::String::fromUTF8 ("측정 시작");
    const auto width = juce::roundToInt (std::ceil (font.getStringWidthFloat (text))) + 4;   // the label's 2 px borders

    juce::Label fits, short1, wraps, cut;
    for (auto* l : { &fits, &short1, &wraps, &cut })
    {
        l->setFont (font);
        l->setText (text, juce::dontSendNotification);
        screen.addAndMakeVisible (l);
    }
    fits.setBounds (0, 0, width, 20);
    short1.setBounds (0, 30, width - 2, 20);
    wraps.setText (text + " " + text + " " + text, juce::dontSendNotification);
    wraps.setBounds (0, 60, width, 50);   // three lines of 15 px
    cut.setBounds (390, 120, width, 20);

    juce::TextButton button (juce::String::fromUTF8 ("크로스오버 끄기"));
    button.setBounds (0, 150, 40, 30);
    screen.addAndMakeVisible (button);

    juce::ComboBox box;
    box.addItem ("1/6 oct", 1);
    box.addItem ("1/24 oct (smoothing)", 2);
    box.setBounds (0, 200, 120, 28);
    screen.addAndMakeVisible (box);

    juce::Label covered;
    covered.setFont (font);
    covered.setText (text, juce::dontSendNotification);
    covered.setBounds (200, 0, width, 20);
    screen.addAndMakeVisible (covered);
    juce::Component over;
    over.setBounds (210, 5, 30, 30);
    screen.addAndMakeVisible (over);
    juce::Label beside;   // beside the same cover, not under it
    beside.setFont (font);
    beside.setText (text, juce::dontSendNotification);
    beside.setBounds (250, 0, width, 20);
    screen.addAndMakeVisible (beside);

    juce::Viewport list;
    juce::Component rows;
    juce::ToggleButton first (juce::String::fromUTF8 ("출력 1")), second (juce::String::fromUTF8 ("출력 2"));
    first.setBounds (0, 0, 92, 24);
    second.setBounds (0, 24, 92, 24);
    rows.addAndMakeVisible (first);
    rows.addAndMakeVisible (second);
    rows.setSize (200, 48);
    list.setViewedComponent (&rows, false);
    list.setScrollBarsShown (true, false);
    list.setBounds (200, 200, 200, 38);
    screen.addAndMakeVisible (list);

    const auto found = misfitsOf (screen);
    std::set<juce::String> texts;
    for (const auto& m : found)
        texts.insert (m.widget.fromLastOccurrenceOf (" at ", false, false) + " " + m.text);

    const std::set<juce::String> expected {
        short1.getBounds().toString() + " " + text,
        cut.getBounds().toString() + " " + text,
        button.getBounds().toString() + " " + button.getButtonText(),
        box.getBounds().toString() + " 1/24 oct (smoothing)",
        covered.getBounds().toString() + " " + text,
        second.getBounds().toString() + " " + second.getButtonText(),
    };
    EXPECT_EQ (texts, expected);
}

// Each screen of the table in each state at each window size; a screen that fails lists every
// text that does not fit. Where a start control was refused, the refusal is a label of its own
// that reads whole, near the control.
TEST_F (ScreenTexts, EveryTextOfEveryScreenFitsInEveryStateAndWindowSize)
{
    for (const auto& state : states)
    {
        SCOPED_TRACE (state.name);
        MainComponent mc;
        if (state.outputs > 0)
        {
            ASSERT_TRUE (openDeviceOf (mc, state.outputs));
        }
        mc.channels().getAllOnButton().onClick();   // every channel: the fullest lists and cards
        // The widest values the crossover's frequency boxes show.
        mc.xover().hpSlider.setValue (20000.0, juce::sendNotificationSync);
        mc.xover().lpSlider.setValue (20000.0, juce::sendNotificationSync);
        measureEightChannels (mc.getSessionModel());
        const auto refusal = DeviceCheck::refusal (mc.getEngine());

        for (const auto size : windowSizes)
        {
            mc.setSize (size.width, size.height);
            const auto sizeName = juce::String (size.width) + "x" + juce::String (size.height);

            for (const auto& row : screenTable())
            {
                mc.showPanel (row.key);
                testsupport::runPendingMessages();
                auto* screen = mc.findPanel (row.key);
                ASSERT_NE (screen, nullptr) << row.key;

                const Start* start = nullptr;
                for (const auto& s : starts)
                    if (juce::String (s.key) == row.key)
                        start = &s;

                juce::Button* pressed = nullptr;
                if (state.pressStart && start != nullptr)
                {
                    pressed = testsupport::buttonIn (*screen, testsupport::u8 (start->button));
                    ASSERT_NE (pressed, nullptr) << row.key << ": no start control \"" << start->button << "\"";
                    testsupport::click (*pressed);
                    if (state.timeLimitPassed)
                    {
                        EXPECT_TRUE (passTimeLimit (row.key, *screen)) << sizeName;
                    }
                }

                // Kept for review: the whole window as the installer sees it.
                EXPECT_TRUE (viewpictures::savePicture (mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f),
                                                        "window-" + sizeName + "-" + juce::String (state.name).replaceCharacter (' ', '-')
                                                            + "-" + row.key));

                for (const auto& m : misfitsOf (*screen))
                    ADD_FAILURE() << sizeName << ", " << state.name << ", screen \"" << row.key << "\": " << m.widget
                                  << ": \"" << m.text << "\": " << m.why;

                // The analyser's next-step card says it, the way it says every next step.
                const auto refusalElsewhere = juce::String ("rta") == row.key;
                if (pressed != nullptr && refusal.isNotEmpty() && ! refusalElsewhere)
                {
                    // The label that shows the refusal (the shared text, or the reference level's own
                    // about the device), the one nearest the control where several say it.
                    const auto control = screen->getLocalArea (pressed, pressed->getLocalBounds());
                    const juce::Label* label = nullptr;
                    int distance = 0;
                    testsupport::findInside<juce::Label> (*screen, [&] (juce::Label& l)
                    {
                        const auto text = l.getText();
                        const bool says = text == refusal || text == ReferenceLevelAnalysis::startRefusal (ReferenceLevelAnalysis::Device::none);
                        if (says && showing (l, *screen))
                        {
                            const int d = screen->getLocalArea (&l, l.getLocalBounds()).getCentre().getDistanceFrom (control.getCentre());
                            if (label == nullptr || d < distance)
                            {
                                label = &l;
                                distance = d;
                            }
                        }
                        return false;
                    });

                    if (label == nullptr)
                    {
                        ADD_FAILURE() << sizeName << ", screen \"" << row.key << "\": no label shows the refusal";
                    }
                    else
                    {
                        const auto at = screen->getLocalArea (label, label->getLocalBounds());
                        // On the control's row, or a row just above or below it.
                        const auto gap = std::max (at.getY() - control.getBottom(), control.getY() - at.getBottom());
                        EXPECT_LE (gap, refusalReach)
                            << sizeName << ", screen \"" << row.key << "\": the refusal at " << at.toString()
                            << " is far from the control at " << control.toString();
                        EXPECT_GE (label->getFont().getHeight(), 12.0f) << sizeName << ", screen \"" << row.key << "\": the refusal is small";
                    }
                }

                if (state.pressStart && start != nullptr)
                    mc.showPanel (ScreenKeys::first);   // leaving a screen stops what it started
            }

            // The time-alignment screen's values card over its lanes: every row whole, and no
            // lane's label under it.
            // (As a finished sequence of those eight channels, and no others, shows it.)
            auto& sweep = mc.sweep();
            mc.getSessionModel().setEnabledChannels ({ std::begin (eightChannels), std::end (eightChannels) });
            mc.showPanel ("sweep");
            sweep.dspCard->setShown (true);
            sweep.resized();
            testsupport::runPendingMessages();
            EXPECT_EQ (sweep.dspCard->getRows().size(), 8u);
            EXPECT_TRUE (viewpictures::savePicture (mc.createComponentSnapshot (mc.getLocalBounds(), true, 1.0f),
                                                    "window-" + sizeName + "-" + juce::String (state.name).replaceCharacter (' ', '-') + "-sweep-values"));
            if (sweep.dspCard->isVisible())
            {
                EXPECT_GE (sweep.dspCard->getHeight(), sweep.dspCard->preferredHeight())
                    << sizeName << ", " << state.name << ": the values card shows " << sweep.dspCard->getRows().size() << " rows in "
                    << sweep.dspCard->getHeight() << " px";
                const auto card = sweep.lanes->getLocalArea (sweep.dspCard.get(), sweep.dspCard->getLocalBounds()).toFloat();
                for (const auto& box : sweep.lanes->peakLabels (sweep.lanes->getWidth(), sweep.lanes->getHeight()))
                    EXPECT_FALSE (box.intersects (card)) << sizeName << ", " << state.name << ": a lane's label at "
                                                         << box.toString() << " lies under the values card at " << card.toString();
            }
            else
            {
                ADD_FAILURE() << sizeName << ", " << state.name << ": the time-alignment screen shows no values card";
            }
            for (const auto& m : misfitsOf (sweep))
                ADD_FAILURE() << sizeName << ", " << state.name << ", the values card shown: " << m.widget << ": \"" << m.text << "\": " << m.why;
            mc.channels().getAllOnButton().onClick();
        }
    }
}

} // namespace screen_text_fit_test
