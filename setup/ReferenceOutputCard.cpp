/*
 * Builds and draws the output card, and writes each slider's value into the shared settings as it
 * moves. Data runs two ways: slider changes go out through settings and onOutputLevelChanged,
 * while playing state, refusals and input readings come in through the show methods. Those methods
 * only update labels and the button, so pressing the button changes nothing here until the caller
 * reports back. The pink reference's history is the one piece of state kept between calls, and it
 * alters the advice given while stopped.
 */
#include "setup/ReferenceOutputCard.h"

#include "core/Utf8.h"
#include "setup/ReferenceLevelStyle.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

using namespace RefLevelStyle;

ReferenceOutputCard::ReferenceOutputCard (ReferenceLevels& s) : settings (s)
{
    // See ReferenceMicCard::paint. The card paints nothing outside its bounds.
    setPaintingIsUnclipped (true);

    styleField (outputRefLabel, u8 ("출력 기준 레벨   (테스트 신호, dBFS RMS)"));
    addAndMakeVisible (outputRefLabel);
    setUpSlider (outputRefSlider, -40.0, -6.0, " dBFS", settings.outputRefDBFS.load());
    outputRefSlider.onValueChange = [this]
    {
        // Stored before the callback runs: the callback carries no argument, so a handler reading
        // settings must already find the new level.
        settings.outputRefDBFS.store (static_cast<float> (outputRefSlider.getValue()));
        if (onOutputLevelChanged)
            onOutputLevelChanged();
        settings.save();
        repaint();   // the clipping warning
    };
    addAndMakeVisible (outputRefSlider);

    styleField (targetSplLabel, u8 ("청취 위치 목표 SPL   (dB SPL)"));
    addAndMakeVisible (targetSplLabel);
    setUpSlider (targetSplSlider, 50.0, 110.0, " dB", settings.targetSPL.load());
    targetSplSlider.onValueChange = [this]
    {
        settings.targetSPL.store (static_cast<float> (targetSplSlider.getValue()));
        settings.save();
    };
    addAndMakeVisible (targetSplSlider);

    referenceButton.setButtonText (u8 ("기준 신호 재생"));
    styleToggleButton (referenceButton);
    addAndMakeVisible (referenceButton);

    styleHint (splReadoutLabel, Palette::accent, 12.0f);
    addAndMakeVisible (splReadoutLabel);
    usageLabel.setText (u8 ("사용법: 기준 신호를 재생한 뒤, 측정 SPL이 위 목표와 같아질 때까지 헤드유닛/DSP 마스터 볼륨을 "
                            "올리세요. 그 볼륨 위치를 기록해 두세요 -- 이후 모든 측정의 출발점입니다."),
                        juce::dontSendNotification);
    styleHint (usageLabel, Palette::hintText, 11.0f);
    addAndMakeVisible (usageLabel);

    refusalLabel.setColour (juce::Label::textColourId, Palette::warning);
    refusalLabel.setFont (juce::Font (13.0f));
    refusalLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (refusalLabel);
}

void ReferenceOutputCard::showRefusal (const juce::String& why)
{
    refusalLabel.setText (why, juce::dontSendNotification);
}

void ReferenceOutputCard::showReferencePlaying (bool playing)
{
    // Only a start clears the refusal. A call with false leaves it, so the reason for a failed
    // start stays readable.
    if (playing)
        refusalLabel.setText ({}, juce::dontSendNotification);
    referenceButton.setButtonText (u8 (playing ? "중지" : "기준 신호 재생"));
    referenceButton.setToggleState (playing, juce::dontSendNotification);
    // Latches: once true, no later stop resets it.
    referenceHasPlayed = referenceHasPlayed || playing;
}

void ReferenceOutputCard::showReadout (bool referencePlaying, const ReferenceLevelAnalysis::Input& input,
                                       const ReferenceLevelAnalysis::Calibration& calibration)
{
    const auto target = static_cast<float> (targetSplSlider.getValue());
    auto advice = ReferenceLevelAnalysis::adviseVolume (referencePlaying, input, calibration, target);
    // A reference that is silent because it was never started gets its own advice. After one start
    // and stop, referenceStopped passes through unchanged.
    if (advice == ReferenceLevelAnalysis::VolumeAdvice::referenceStopped && ! referenceHasPlayed)
        advice = ReferenceLevelAnalysis::VolumeAdvice::referenceNotPlayed;
    show (splReadoutLabel, ReferenceLevelAnalysis::volumeText (advice, outputRefSlider.getValue(), input, calibration, target));
}

bool ReferenceOutputCard::showsPeakWarning() const
{
    return ReferenceLevelAnalysis::peakMayClip (outputRefSlider.getValue());
}

void ReferenceOutputCard::resized()
{
    auto area = cardControls (getLocalBounds());
    outputRefLabel.setBounds (take (area, 18));
    outputRefSlider.setBounds (take (area, 28));
    take (area, 10);
    targetSplLabel.setBounds (take (area, 18));
    targetSplSlider.setBounds (take (area, 28));
    take (area, 14);
    auto buttonRow = take (area, 34);
    // Both widths are capped by what the row has left. A 320 px row gives the button 200, a gap of
    // 10 and the refusal 110; a 150 px row gives the button everything and the refusal nothing.
    referenceButton.setBounds (buttonRow.removeFromLeft (std::min (200, buttonRow.getWidth())));
    refusalLabel.setBounds (buttonRow.withTrimmedLeft (std::min (10, buttonRow.getWidth())));
    take (area, 10);
    splReadoutLabel.setBounds (take (area, 46));
    take (area, 6);
    // Takes whatever height remains below the 212 px of fixed rows and gaps.
    usageLabel.setBounds (area);
}

void ReferenceOutputCard::paint (juce::Graphics& g)
{
    // As if by the screen, see ReferenceMicCard::paint.
    g.setOrigin (-getPosition());
    // With the origin moved to the parent's corner, the card's rectangle must be in parent
    // coordinates too; local bounds would draw it offset by the card's position.
    const auto card = getBoundsInParent();
    drawCard (g, card, u8 ("출력 기준   (차량 앰프 / DSP로)"), u8 ("앱이 재생하는 테스트 신호 레벨과 운전석에서 나와야 할 SPL"));

    if (showsPeakWarning())
    {
        // Shares the subtitle's line, aligned right. By the text's 12 dB figure, -6 dBFS RMS would
        // peak near +6 dBFS.
        g.setColour (Palette::warning);
        g.setFont (juce::Font (10.0f, juce::Font::bold));
        g.drawText (u8 ("피크가 클리핑될 수 있습니다 (핑크노이즈 피크는 RMS보다 약 12 dB 높음)"), subtitleLine (card),
                    juce::Justification::centredRight, true);
    }
}
