/*
 * Connects the controls of this screen to the inherited analysis and shows what comes back.
 * Becoming visible and pressing calculate both reread the measurements and rebuild the channel
 * list; calculate then reads band count, target and limits from the controls, and a successful run
 * fills three chart traces, the target overlay and the status line. Copying and applying work from
 * that stored result and are guarded by hasResult, which a user's change of channel clears. A
 * channel combo id is a position in options plus one, so the two must be rebuilt together.
 */
#include "tuning/EQRecommendPanel.h"

#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

namespace
{
    const juce::Colour measuredColour { 0xd9ff5d6c };
    const juce::Colour eqColour { 0xb24fd1ff };

    juce::String captionText (const juce::String& name, double value)
    {
        return name + " " + LevelText::oneDecimal (value) + " dB";
    }
}

EQRecommendPanel::EQRecommendPanel (AudioEngine& engineToUse, SessionModel& modelToUse, TextClipboard& clipboardToUse)
    : EqRecommendAnalysis (modelToUse), engine (engineToUse), clipboard (clipboardToUse), chart (std::make_unique<SpectrumDisplay>())
{
    chart->setDbRange (-24.0f, 12.0f);
    addAndMakeVisible (*chart);

    const auto none = u8 ("측정된 채널 없음");
    channelBox.setTextWhenNothingSelected (none);
    channelBox.setTextWhenNoChoicesAvailable (none);
    channelBox.onChange = [this]
    {
        // A result belongs to the channels it was calculated for, so picking another option drops
        // it, and the repaint sends the table back to its hint.
        hasResult = false;
        repaint();
    };
    addAndMakeVisible (channelBox);

    // Ids start at 1 because a JUCE combo box keeps 0 for "nothing selected": id 1 stands for
    // bandCounts[0], id 3 for bandCounts[2].
    for (int id = 1; id <= static_cast<int> (EqRecommend::bandCounts.size()); ++id)
        bandBox.addItem (juce::String (EqRecommend::bandCounts[static_cast<size_t> (id - 1)]) + u8 ("밴드"), id);
    bandBox.setSelectedId (3, juce::dontSendNotification);
    addAndMakeVisible (bandBox);

    targetBox.addItem (u8 ("현재 목표 곡선"), EqRecommend::currentTarget);
    targetBox.addItem (u8 ("Harman 차량용"), EqRecommend::harmanInCar);
    targetBox.addItem (u8 ("평탄"), EqRecommend::flat);
    targetBox.setSelectedId (EqRecommend::currentTarget, juce::dontSendNotification);
    addAndMakeVisible (targetBox);

    setupSlider (maxCutSlider, maxCutCaption, u8 ("최대 컷"), 3.0, 12.0, 6.0);
    setupSlider (maxBoostSlider, maxBoostCaption, u8 ("최대 부스트"), 0.0, 6.0, 3.0);
    setupSlider (minCorrectionSlider, minCorrectionCaption, u8 ("최소 보정"), 0.5, 3.0, 1.0);

    statusLabel.setColour (juce::Label::textColourId, Palette::labelText);
    statusLabel.setFont (juce::Font (13.0f));
    addAndMakeVisible (statusLabel);

    continueToggle.setButtonText (u8 ("보정 포함 재측정"));
    continueToggle.setTooltip (u8 ("차량 DSP에 이전 보정을 넣은 뒤 다시 측정했다면 켜세요. 이전 값에서 이어서 맞춥니다."));
    addAndMakeVisible (continueToggle);

    calculateButton.setButtonText (u8 ("EQ 계산"));
    copyButton.setButtonText (u8 ("복사"));
    applyButton.setButtonText (u8 ("실시간 보정에 적용"));
    calculateButton.onClick = [this] { calculate(); };
    copyButton.onClick = [this] { copyCsv(); };
    applyButton.onClick = [this] { applyToLiveEQ(); };
    addAndMakeVisible (calculateButton);
    addAndMakeVisible (copyButton);
    addAndMakeVisible (applyButton);
}

EQRecommendPanel::~EQRecommendPanel() = default;

void EQRecommendPanel::setupSlider (juce::Slider& slider, juce::Label& caption, const juce::String& name,
                                    double lo, double hi, double value)
{
    slider.setSliderStyle (juce::Slider::LinearHorizontal);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    slider.setRange (lo, hi, 0.5);
    slider.setValue (value, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, Palette::labelText);
    caption.setFont (juce::Font (13.0f));
    caption.setText (captionText (name, value), juce::dontSendNotification);
    // The references stay valid because both widgets are members of the panel; the name is
    // captured by value since the parameter is gone when the callback runs. The first caption is
    // written by hand above, as the starting value is set silently.
    slider.onValueChange = [&slider, &caption, name] { caption.setText (captionText (name, slider.getValue()), juce::dontSendNotification); };
    addAndMakeVisible (slider);
    addAndMakeVisible (caption);
}

//==================================================================================================
const EqRecommendAnalysis::Option* EQRecommendPanel::selectedOption() const
{
    // An empty selection gives id 0 and so null. The pointer returned points into options and must
    // not be kept across refreshChannels, which replaces that list.
    const auto id = channelBox.getSelectedId();
    if (id < 1 || id > static_cast<int> (options.size()))
        return nullptr;
    return &options[static_cast<size_t> (id - 1)];
}

juce::String EQRecommendPanel::selectionKey() const { return keyOf (selectedOption()); }

bool EQRecommendPanel::buildTarget (std::vector<float>& freqs, std::vector<float>& db) const
{
    return targetFor (targetBox.getSelectedId(), [this] (auto& f, auto& d) { return modelTarget (f, d); }, freqs, db);
}

bool EQRecommendPanel::modelTarget (std::vector<float>& freqs, std::vector<float>& db) const
{
    freqs = model.getTarget().freqs;
    db = model.getTarget().db;
    // False means the model holds no target curve; both output vectors have been overwritten by
    // then.
    return ! freqs.empty();
}

EQFitSettings EQRecommendPanel::makeSettings() const
{
    return EqRecommend::makeSettings (bandBox.getSelectedId(), static_cast<float> (minCorrectionSlider.getValue()),
                                      static_cast<float> (maxCutSlider.getValue()), static_cast<float> (maxBoostSlider.getValue()),
                                      engine.getSampleRate());
}

void EQRecommendPanel::refreshChannels()
{
    readMeasured();

    // The choice is remembered by its text, not its id, because ids are positions and shift with
    // the list. If the chosen option was item 2 and a new one now precedes it, the search below
    // finds it as item 3; if it has gone, the first option is taken.
    const auto remembered = channelBox.getText();
    options = buildOptions (measured);

    channelBox.clear (juce::dontSendNotification);
    for (size_t i = 0; i < options.size(); ++i)
        channelBox.addItem (options[i].label, static_cast<int> (i) + 1);

    int selected = options.empty() ? 0 : 1;
    for (size_t i = 0; i < options.size(); ++i)
        if (options[i].label == remembered)
        {
            selected = static_cast<int> (i) + 1;
            break;
        }

    // Silent, so that restoring the selection does not run onChange, which would clear hasResult.
    if (selected > 0)
        channelBox.setSelectedId (selected, juce::dontSendNotification);

    if (measured.empty())
        statusLabel.setText (EqRecommend::noChannelMeasuredText(), juce::dontSendNotification);
}

void EQRecommendPanel::calculate()
{
    // Refreshed first so that the calculation sees the current measurements. The selection can
    // move to the first option here, which is why it is checked only afterwards.
    refreshChannels();

    if (selectedOption() == nullptr)
    {
        statusLabel.setText (EqRecommend::noChannelToCalculateText(), juce::dontSendNotification);
        return;
    }

    const auto settings = makeSettings();
    // The null check above guarantees an id of at least 1, so the subtraction cannot wrap around
    // in size_t. When no result comes back, the chart and status updates below are skipped.
    if (! calculateFor (static_cast<size_t> (channelBox.getSelectedId() - 1), targetBox.getSelectedId(), settings,
                        continueToggle.getToggleState(), [this] (auto& f, auto& d) { return modelTarget (f, d); }))
        return;

    // The three curves share one frequency list, while the target brings its own and is therefore
    // drawn as an overlay.
    chart->setTrace (0, curves.freqs, curves.measured, measuredColour, u8 ("측정"));
    chart->setTrace (1, curves.freqs, curves.predicted, Palette::averageTrace, u8 ("보정 후 예상"));
    chart->setTrace (2, curves.freqs, curves.eq, eqColour, u8 ("EQ 곡선"));
    chart->setOverlay (curves.targetFreqs, curves.targetDb);

    statusLabel.setText (resultStatus (settings.minCorrectionDb), juce::dontSendNotification);
    repaint();
}

void EQRecommendPanel::applyToLiveEQ()
{
    if (! hasResult)
    {
        statusLabel.setText (EqRecommend::calculateFirstText(), juce::dontSendNotification);
        return;
    }

    const auto* option = selectedOption();
    if (option == nullptr)
        return;

    if (onApply)
        onApply (option->channelIds, result.gainsDb);

    statusLabel.setText (recordApplied (*option), juce::dontSendNotification);
}

void EQRecommendPanel::copyCsv()
{
    if (! hasResult)
        return;

    clipboard.copyText (EqRecommend::csvText (result.gainsDb));
    statusLabel.setText (EqRecommend::copiedText(), juce::dontSendNotification);
}

void EQRecommendPanel::visibilityChanged()
{
    // Called on hiding as well as showing; only showing needs the list brought up to date.
    if (isVisible())
        refreshChannels();
}
