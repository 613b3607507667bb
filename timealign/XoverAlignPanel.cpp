/*
 * Shows how two measured channels sum while the second is delayed or inverted, by hand or by a
 * search. refresh takes the records from the session model and refills the combos; recompute
 * passes the records and control values to XoverAlignAnalysis and puts the answer on the chart and
 * labels. The combo ids tie these steps together, since they are also positions in the record
 * list. When the code itself sets a control it does so without notification and then calls
 * recompute once, so no half-updated state is analysed.
 */
#include "timealign/XoverAlignPanel.h"

#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

namespace
{
    void styleQuietButton (juce::TextButton& button)
    {
        button.setColour (juce::TextButton::buttonColourId, Palette::secondaryFill);
        button.setColour (juce::TextButton::textColourOffId, Palette::labelText);
    }
}

XoverAlignPanel::XoverAlignPanel (SessionModel& sessionModel) : model (sessionModel)
{
    chart = makeXoverAlignChart();
    addAndMakeVisible (*chart);

    for (auto* combo : { &channelACombo, &channelBCombo })
    {
        addAndMakeVisible (*combo);
        // Both combos share one handler, because a change of either channel means a new analysis
        // of the pair.
        combo->onChange = [this] { recompute(); };
    }

    delaySlider.setSliderStyle (juce::Slider::LinearHorizontal);
    delaySlider.setTextBoxStyle (juce::Slider::TextBoxRight, false, 80, 22);
    delaySlider.setRange (-5.0, 5.0, 0.01);
    delaySlider.setNumDecimalPlacesToDisplay (2);
    delaySlider.setTextValueSuffix (" ms");
    delaySlider.setValue (0.0, juce::dontSendNotification);
    delaySlider.setColour (juce::Slider::textBoxTextColourId, Palette::brightText);
    delaySlider.setColour (juce::Slider::textBoxBackgroundColourId, Palette::secondaryFill);
    delaySlider.setColour (juce::Slider::textBoxOutlineColourId, Palette::outline);
    delaySlider.onValueChange = [this] { recompute(); };
    addAndMakeVisible (delaySlider);

    polarityButton.setButtonText (u8 ("B 극성 반전"));
    styleQuietButton (polarityButton);
    // styleQuietButton sets the colours of the off state only, so the pair for the inverted state
    // is added here.
    polarityButton.setColour (juce::TextButton::buttonOnColourId, Palette::bad);
    polarityButton.setColour (juce::TextButton::textColourOnId, juce::Colours::white);
    polarityButton.onClick = [this]
    {
        // polarityInverted is the value that recompute reads, and the button's toggle state merely
        // mirrors it. The two must be changed together, as autoAlign also does.
        polarityInverted = ! polarityInverted;
        polarityButton.setToggleState (polarityInverted, juce::dontSendNotification);
        recompute();
    };
    addAndMakeVisible (polarityButton);

    autoAlignButton.setButtonText (u8 ("자동 정렬"));
    styleAccentButton (autoAlignButton);
    autoAlignButton.onClick = [this] { autoAlign(); };
    addAndMakeVisible (autoAlignButton);

    refreshButton.setButtonText (u8 ("채널 새로고침"));
    styleQuietButton (refreshButton);
    refreshButton.onClick = [this] { refresh(); };
    addAndMakeVisible (refreshButton);

    delayLabel.setText (u8 ("B 채널 지연"), juce::dontSendNotification);
    delayLabel.setFont (juce::Font (11.5f, juce::Font::bold));
    delayLabel.setColour (juce::Label::textColourId, Palette::labelText);
    addAndMakeVisible (delayLabel);

    resultLabel.setFont (juce::Font (13.0f, juce::Font::bold));
    resultLabel.setColour (juce::Label::textColourId, Palette::brightText);
    addAndMakeVisible (resultLabel);

    helpLabel.setText (u8 ("두 유닛의 응답이 겹치는 대역(파란 띠)에서 합이 최대가 되는 지연·극성을 찾습니다. "
                           "결과 값을 차량 DSP의 해당 채널에 그대로 입력하세요."),
                       juce::dontSendNotification);
    helpLabel.setFont (juce::Font (11.5f));
    helpLabel.setColour (juce::Label::textColourId, Palette::hintText);
    helpLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (helpLabel);

    levelLabel.setFont (juce::Font (11.5f));
    levelLabel.setJustificationType (juce::Justification::centredLeft);
    // Added without being shown: showLevelNote makes it visible once a pair has been analysed.
    addChildComponent (levelLabel);
}

XoverAlignPanel::~XoverAlignPanel() = default;

//==================================================================================================
void XoverAlignPanel::refresh()
{
    // The names must be read before the combos are cleared. Names are kept instead of ids because
    // an id is just a position and may stand for another channel in the new results.
    const auto rememberedA = channelACombo.getText();
    const auto rememberedB = channelBCombo.getText();

    measured = XoverAlignAnalysis::fromResults (model.getResults());

    channelACombo.clear (juce::dontSendNotification);
    channelBCombo.clear (juce::dontSendNotification);

    const auto n = static_cast<int> (measured.size());

    for (int id = 1; id <= n; ++id)
    {
        const auto& name = measured[static_cast<size_t> (id - 1)].name;

        // An unnamed record gets no entry, but the ids are not closed up. With three records and
        // the second unnamed, the combos hold ids 1 and 3, and id 3 still leads to element 2.
        if (name.isNotEmpty())
        {
            channelACombo.addItem (name, id);
            channelBCombo.addItem (name, id);
        }
    }

    // With fewer than two records nothing is selected after the clear, so recompute below passes
    // id 0 for both channels.
    if (n > 1)
    {
        // The first two records are the fallback when a remembered name is gone. The search does
        // not stop at a match, so among equal names the last one is taken.
        int selectedA = 1, selectedB = 2;

        for (int id = 1; id <= n; ++id)
        {
            const auto& name = measured[static_cast<size_t> (id - 1)].name;

            if (name == rememberedA)
                selectedA = id;

            if (name == rememberedB)
                selectedB = id;
        }

        // Both selections are made silently, so the single recompute below sees the finished pair
        // and not a new A beside an old B.
        channelACombo.setSelectedId (selectedA, juce::dontSendNotification);
        channelBCombo.setSelectedId (selectedB, juce::dontSendNotification);
    }

    recompute();
}

void XoverAlignPanel::recompute()
{
    auto view = XoverAlignAnalysis::recompute (measured, channelACombo.getSelectedId(), channelBCombo.getSelectedId(),
                                               static_cast<float> (delaySlider.getValue()), polarityInverted);

    // Returning here leaves the chart, the result line and the level note as they are.
    if (view.kind == XoverAlignAnalysis::View::Kind::unchanged)
        return;

    // Without a pair there is nothing the band would belong to, so it goes with the curves.
    chart->setTraces (std::move (view.traces));
    chart->setBand (view.band.lo, view.band.hi);
    resultLabel.setText (view.resultLine, juce::dontSendNotification);
    // The note belongs to a finished analysis, so it is hidden for the other kinds.
    showLevelNote (view.kind == XoverAlignAnalysis::View::Kind::analysed, view.levelsKnown);
}

void XoverAlignPanel::autoAlign()
{
    // Kept in a variable because the recommendation at the end needs the same id to look up B's
    // name.
    const auto idB = channelBCombo.getSelectedId();
    const auto alignment = XoverAlignAnalysis::autoAlign (measured, channelACombo.getSelectedId(), idB);

    switch (alignment.outcome)
    {
        case XoverAlignAnalysis::Alignment::Outcome::nothing:
            return;

        case XoverAlignAnalysis::Alignment::Outcome::noBand:
            // Just the result line changes: delay, polarity and curves stay as the user left them.
            resultLabel.setText (XoverAlignAnalysis::cannotAlignText(), juce::dontSendNotification);
            return;

        case XoverAlignAnalysis::Alignment::Outcome::found:
            break;
    }

    polarityInverted = alignment.inverted;
    polarityButton.setToggleState (polarityInverted, juce::dontSendNotification);
    // The slider limits the value to -5..5 ms and snaps it to steps of 0.01. recompute reads it
    // back from the slider, so the curves show the delay that the control displays.
    delaySlider.setValue (alignment.delayMs, juce::dontSendNotification);
    recompute();

    // Written after recompute, which sets the same label and would otherwise replace the
    // recommendation. The lookup needs an idB of at least 1, as the ids start there.
    resultLabel.setText (XoverAlignAnalysis::recommendationLine (measured[static_cast<size_t> (idB - 1)].name, alignment),
                         juce::dontSendNotification);
}

void XoverAlignPanel::showLevelNote (bool visible, bool levelsKnown)
{
    // The text is emptied as well when the label is hidden, so no old note is left in it. The
    // warning colour marks a sum made without known levels.
    levelLabel.setText (visible ? XoverAlignAnalysis::levelNote (levelsKnown) : juce::String(), juce::dontSendNotification);
    levelLabel.setColour (juce::Label::textColourId, levelsKnown ? Palette::labelText : Palette::warning);
    levelLabel.setVisible (visible);
}

//==================================================================================================
void XoverAlignPanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::background);
}

void XoverAlignPanel::resized()
{
    auto area = getLocalBounds().reduced (6);

    auto top = area.removeFromTop (38);
    channelACombo.setBounds (top.removeFromLeft (150).reduced (2));
    channelBCombo.setBounds (top.removeFromLeft (150).reduced (2));
    refreshButton.setBounds (top.removeFromLeft (120).reduced (2));
    autoAlignButton.setBounds (top.removeFromLeft (110).reduced (2));
    // The four slots before this one take 530 px, so a narrow panel may have less than 110 left.
    // At a panel width of 700, 158 px remain: the button's slot takes 110 and the level note
    // shares the other 48 with its margins.
    polarityButton.setBounds (top.removeFromLeft (std::min (110, top.getWidth())).reduced (2));
    levelLabel.setBounds (top.withTrimmedLeft (8).reduced (2));

    auto row = area.removeFromTop (30);
    delayLabel.setBounds (row.removeFromLeft (90));
    delaySlider.setBounds (row.removeFromLeft (320));
    resultLabel.setBounds (row.reduced (8, 0));

    area.removeFromTop (4);
    // The help text is cut from the bottom before the chart takes the rest, so the chart absorbs
    // changes in height.
    helpLabel.setBounds (area.removeFromBottom (34).reduced (4, 0));
    chart->setBounds (area);
}

void XoverAlignPanel::visibilityChanged()
{
    // JUCE calls this on hiding as well as on showing, hence the test. Refreshing on each showing
    // picks up sweeps that were measured while another screen was open.
    if (isVisible())
        refresh();
}
