/*
 * Builds, lays out and paints the microphone card. Slider changes go straight into the settings
 * and are saved, and the correction file is loaded and removed here; the monitor button and the
 * two calibration buttons get only their looks, not their actions. Measured values arrive on two
 * paths: showInput turns a snapshot into texts, while painting reads the level meter directly. The
 * calibrator box and its slider drive each other, and the loop is broken by updating the box
 * silently.
 */
#include "setup/ReferenceMicCard.h"

#include "core/UserFolders.h"
#include "core/Utf8.h"
#include "setup/ReferenceLevelStyle.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <algorithm>

using namespace RefLevelStyle;

namespace
{
    const juce::Colour& targetMarker = Palette::target;
    const juce::Colour peakMarker = Palette::brightText.withAlpha (static_cast<juce::uint8> (0xcc));

    // Wide enough for its longest item, "114 dB SPL  (캘리브레이터, 1 kHz)" (about 200 px in the look
    // and feel's 15 px font), beside the 40 px the box keeps for its arrow.
    constexpr int calibratorBoxWidth = 240;
}

ReferenceMicCard::ReferenceMicCard (ReferenceLevels& s, MicCalibration& c, const LevelMeter& m)
    : settings (s), correction (c), meter (m)
{
    // See paint. The card paints nothing outside its bounds.
    setPaintingIsUnclipped (true);

    setUpMonitor();
    setUpCalibrator();
    setUpCorrectionFile();
    setUpInputTarget();

    // Runs after the sliders are set up, because the selected item is derived from the calibrator
    // slider's value, not from the setting.
    selectCalibratorItem();
    updateCalibrationStatus();
}

void ReferenceMicCard::setUpMonitor()
{
    micMonitorButton.setButtonText (u8 ("마이크 모니터 시작"));
    styleToggleButton (micMonitorButton);
    addAndMakeVisible (micMonitorButton);

    // Placeholder until the first showInput; the monospaced font keeps the digits from shifting as
    // the reading changes.
    inputLevelLabel.setText (u8 ("입력: -- dBFS"), juce::dontSendNotification);
    inputLevelLabel.setColour (juce::Label::textColourId, Palette::hintText);
    inputLevelLabel.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::bold));
    addAndMakeVisible (inputLevelLabel);
}

void ReferenceMicCard::setUpCalibrator()
{
    styleField (calibratorLabel, u8 ("기준기 음압   (dB SPL)"));
    addAndMakeVisible (calibratorLabel);

    // These ids are compared in the change handler below, and selectCalibratorItem passes the
    // result of calibratorItem to the box as an id, so all three places must agree. Id 0 is not
    // available: a combo box uses it for "nothing selected".
    calibratorBox.addItem (u8 ("94 dB SPL  (캘리브레이터, 1 kHz)"), 1);
    calibratorBox.addItem (u8 ("114 dB SPL  (캘리브레이터, 1 kHz)"), 2);
    calibratorBox.addItem (u8 ("직접 입력"), 3);
    // Synchronously, so that the slider's own handler stores and saves the level; "직접 입력" leaves
    // the level as it is.
    calibratorBox.onChange = [this]
    {
        // Picking the first item with the slider at 100 moves it to 94, and the slider's handler
        // stores and saves that. If the slider already stands at 94, nothing changes and nothing
        // is saved again.
        if (calibratorBox.getSelectedId() == 1)
            calibratorSlider.setValue (94.0, juce::sendNotificationSync);
        else if (calibratorBox.getSelectedId() == 2)
            calibratorSlider.setValue (114.0, juce::sendNotificationSync);
    };
    addAndMakeVisible (calibratorBox);

    setUpSlider (calibratorSlider, 50.0, 130.0, " dB", settings.micRefSPL.load());
    // Attached after setUpSlider. It runs for drags, typed values and choices in the box alike, so
    // this is the one place where the card writes micRefSPL. The store comes before save, so that
    // the new level is what gets saved.
    calibratorSlider.onValueChange = [this]
    {
        settings.micRefSPL.store (static_cast<float> (calibratorSlider.getValue()));
        selectCalibratorItem();
        settings.save();
    };
    addAndMakeVisible (calibratorSlider);

    styleFlatButton (calibrateButton, u8 ("마이크 보정"), Palette::accent, juce::Colours::white);
    addAndMakeVisible (calibrateButton);
    styleFlatButton (clearCalibrationButton, u8 ("지우기"), Palette::secondaryFill, Palette::labelText);
    addAndMakeVisible (clearCalibrationButton);
    styleHint (calibrationStatusLabel, Palette::hintText, 11.5f);
    addAndMakeVisible (calibrationStatusLabel);
}

void ReferenceMicCard::setUpCorrectionFile()
{
    styleField (calFileLabel, u8 ("마이크 보정 파일   (주파수 응답)"));
    addAndMakeVisible (calFileLabel);
    styleFlatButton (loadCalFileButton, u8 ("보정 파일 불러오기..."), Palette::secondaryFill, Palette::brightText);
    loadCalFileButton.onClick = [this] { chooseCalibrationFile(); };
    addAndMakeVisible (loadCalFileButton);
    styleFlatButton (removeCalFileButton, u8 ("제거"), Palette::secondaryFill, Palette::labelText);
    removeCalFileButton.onClick = [this] { removeCalibrationFile(); };
    addAndMakeVisible (removeCalFileButton);
    styleHint (calFileInfoLabel, Palette::hintText, 11.5f);
    // Has to follow styleHint, which sets top-left: this label shares a 30 px row with two buttons
    // and is centred against them.
    calFileInfoLabel.setJustificationType (juce::Justification::centredLeft);
    addAndMakeVisible (calFileInfoLabel);
    // Shows a curve that was loaded before the card was built, or disables the remove button if
    // there is none.
    updateCalFileInfo();
}

void ReferenceMicCard::setUpInputTarget()
{
    styleField (inputTargetLabel, u8 ("목표 입력 레벨   (마이크 녹음 레벨, dBFS RMS)"));
    addAndMakeVisible (inputTargetLabel);
    setUpSlider (inputTargetSlider, -40.0, -3.0, " dBFS", settings.inputTargetDBFS.load());
    // The advice under the slider is not refreshed here; it follows with the next showInput, which
    // reads the slider again.
    inputTargetSlider.onValueChange = [this]
    {
        settings.inputTargetDBFS.store (static_cast<float> (inputTargetSlider.getValue()));
        settings.save();
        repaint();   // the target marker on the level bar
    };
    addAndMakeVisible (inputTargetSlider);
    styleHint (inputTargetHintLabel, Palette::hintText, 11.0f);
    addAndMakeVisible (inputTargetHintLabel);
}

//==================================================================================================
void ReferenceMicCard::showMonitoring (bool on)
{
    micMonitorButton.setButtonText (u8 (on ? "마이크 모니터 중지" : "마이크 모니터 시작"));
    // Silent, because the button only mirrors a state decided by the caller; a notification would
    // reach its listeners as if it had been clicked.
    micMonitorButton.setToggleState (on, juce::dontSendNotification);
}

// The flag gates the level fill and the peak marker in paintMeter. When it is off, the bar shows
// only its background, target marker and outline, whatever the meter still holds.
void ReferenceMicCard::setMeasuring (bool isMeasuring)
{
    measuring = isMeasuring;
    repaint();
}

void ReferenceMicCard::showInput (const ReferenceLevelAnalysis::Input& input,
                                  const ReferenceLevelAnalysis::Calibration& calibration)
{
    show (inputLevelLabel, ReferenceLevelAnalysis::inputLevel (input, calibration));

    // Read from the slider, not the setting, so that the advice matches the marker on the bar: a
    // stored -45 stands at -40 in both until the slider moves.
    const auto target = static_cast<float> (inputTargetSlider.getValue());
    const auto advice = ReferenceLevelAnalysis::adviseInputGain (input, target);
    show (inputTargetHintLabel, ReferenceLevelAnalysis::inputGainText (advice, input, target));
}

// Has to be called again after micCalibrated or micCalOffset changes, since the card does not
// watch them.
void ReferenceMicCard::updateCalibrationStatus()
{
    show (calibrationStatusLabel,
          ReferenceLevelAnalysis::calibrationStatus ({ settings.micCalibrated.load(), settings.micCalOffset.load() }));
}

void ReferenceMicCard::selectCalibratorItem()
{
    const int id = ReferenceLevelAnalysis::calibratorItem (calibratorSlider.getValue());

    // The silent update keeps the box's handler from setting the slider again while the slider's
    // own handler is still running.
    if (calibratorBox.getSelectedId() != id)
        calibratorBox.setSelectedId (id, juce::dontSendNotification);
}

//==================================================================================================
void ReferenceMicCard::updateCalFileInfo()
{
    ReferenceLevelAnalysis::CorrectionFile file;
    // The other fields are filled in only when there is a curve; otherwise they keep their
    // defaults.
    file.loaded = correction.hasCurve();

    if (file.loaded)
    {
        file.fileName = correction.getFileName();
        file.rangeText = correction.getRangeText();
        file.hasSensitivity = correction.hasSensitivity();
        file.sensitivityDb = correction.getSensitivity();
    }

    show (calFileInfoLabel, ReferenceLevelAnalysis::correctionFileInfo (file));
    removeCalFileButton.setEnabled (file.loaded);
}

void ReferenceMicCard::chooseCalibrationFile()
{
    // launchAsync returns at once, so the chooser is held in a member while the dialog is open; a
    // local one would be destroyed straight away. Opening it again replaces the previous chooser.
    calFileChooser = std::make_unique<juce::FileChooser> (u8 ("마이크 보정 파일 선택 (UMIK-1 등)"),
                                                          UserFolders::documentsOrHome(),
                                                          "*.txt;*.cal;*.frd;*.csv");

    // The chooser belongs to this card and is destroyed with it, so the callback never outlives it.
    calFileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [this] (const juce::FileChooser& chooser)
                                 {
                                     const auto file = chooser.getResult();
                                     // A cancelled dialog gives an empty File, and the correction
                                     // in use then stays as it is.
                                     if (file != juce::File())
                                         loadCalibrationFile (file);
                                 });
}

void ReferenceMicCard::loadCalibrationFile (const juce::File& file)
{
    juce::String error;
    const bool loaded = correction.loadFromFile (file, error);
    // Refreshed after a failure too, so the label and the remove button reflect what the
    // correction holds now and not what was attempted. The status line then gets the error text
    // filled in by loadFromFile.
    updateCalFileInfo();

    if (onStatus)
        onStatus (loaded ? u8 ("마이크 보정 파일을 적용했습니다: ") + file.getFileName() : error);
}

void ReferenceMicCard::removeCalibrationFile()
{
    // Cleared first, because updateCalFileInfo reads the correction's current state.
    correction.clear();
    updateCalFileInfo();

    if (onStatus)
        onStatus (u8 ("마이크 보정 파일을 해제했습니다 -- 이제 마이크 자체의 응답 오차가 측정에 그대로 남습니다."));
}

//==================================================================================================
void ReferenceMicCard::resized()
{
    // Rows are cut from the top down, and the target hint gets what remains. The rows and gaps
    // above it add up to 308 px, so with the card's 44 and 14 px margins the hint has height only
    // in a card taller than 366 px; in a shorter one the lowest rows are squeezed first.
    auto area = cardControls (getLocalBounds());

    auto row = take (area, 34);
    micMonitorButton.setBounds (row.removeFromLeft (std::min (170, row.getWidth())));
    row.removeFromLeft (10);
    inputLevelLabel.setBounds (row);
    take (area, 4);
    // Kept in the card's own coordinates; paint adds the card's position when it draws the bar.
    meterArea = take (area, 20);
    take (area, 12);

    calibratorLabel.setBounds (take (area, 18));
    // From 360 px of row width the box has its full 240 px. At 300 px it gets 200, which leaves
    // the slider 90 after the 10 px gap.
    row = take (area, 28);
    // The box keeps its width (its choices are read whole in it) while the slider beside it keeps
    // at least a third of the row; only narrower than that does the box give way.
    calibratorBox.setBounds (row.removeFromLeft (std::min (calibratorBoxWidth, row.getWidth() * 2 / 3)));
    row.removeFromLeft (10);
    calibratorSlider.setBounds (row);
    take (area, 8);
    row = take (area, 32);
    calibrateButton.setBounds (row.removeFromLeft (std::min (140, row.getWidth())));
    row.removeFromLeft (8);
    clearCalibrationButton.setBounds (row.removeFromLeft (std::min (80, row.getWidth())));
    take (area, 6);
    calibrationStatusLabel.setBounds (take (area, 22));
    take (area, 12);

    calFileLabel.setBounds (take (area, 18));
    row = take (area, 30);
    loadCalFileButton.setBounds (row.removeFromLeft (std::min (140, row.getWidth())));
    row.removeFromLeft (8);
    removeCalFileButton.setBounds (row.removeFromLeft (std::min (84, row.getWidth())));
    row.removeFromLeft (10);
    calFileInfoLabel.setBounds (row);
    take (area, 12);

    inputTargetLabel.setBounds (take (area, 18));
    inputTargetSlider.setBounds (take (area, 28));
    take (area, 6);
    inputTargetHintLabel.setBounds (area);
}

void ReferenceMicCard::paint (juce::Graphics& g)
{
    // Painted as if by the screen, as the screen painted its cards before they were components:
    // unclipped (a clip along the card's edge takes a little of the outline's last pixel column and
    // row) and in the screen's coordinates (the anti-aliased edges of a rounded outline depend on the
    // magnitude of its float coordinates). So the screen's pictures stay exactly as they were.
    g.setOrigin (-getPosition());
    drawCard (g, getBoundsInParent(), u8 ("마이크 입력 기준"), u8 ("마이크 입력 레벨을 절대 dB SPL로 환산하는 값과 게인 목표"));

    // The area is empty until the first layout. Adding the position matches the origin shifted
    // above.
    if (meterArea.getWidth() > 0 && meterArea.getHeight() > 0)
        paintMeter (g, meterArea + getPosition());
}

// The order of drawing matters: the target line goes over the level fill and stays visible, the
// peak line goes over both, and the outline comes last.
void ReferenceMicCard::paintMeter (juce::Graphics& g, juce::Rectangle<int> bar) const
{
    // The bar spans -60 .. 0 dBFS.
    const auto area = bar.toFloat();
    // -60 dBFS gives 0, -30 gives 0.5 and 0 gives 1; values outside are held at the ends, so
    // markers cannot leave the bar.
    const auto fraction = [] (float v) { return juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 60.0f); };
    // Keeps 2 px free at either end: in a bar 204 px wide, -30 dBFS lies 2 + 200 * 0.5 = 102 px
    // from its left edge.
    const auto xOf = [&] (float v) { return area.getX() + 2.0f + (area.getWidth() - 4.0f) * fraction (v); };

    g.setColour (Palette::secondaryFill);
    g.fillRoundedRectangle (area, 8.0f);

    const auto rms = meter.getLevelDb();
    if (measuring && rms > -60.0f)
    {
        const auto f = fraction (rms);
        const auto left = area.getX() + 2.0f;
        // The colour changes at fixed levels, independent of the target: 0.7 corresponds to -18
        // dBFS and 0.9 to -6 dBFS.
        g.setColour (f < 0.7f ? Palette::good : f < 0.9f ? Palette::warning : Palette::bad);
        g.fillRoundedRectangle (left, area.getY() + 2.0f, std::max (1.0f, xOf (rms) - left), area.getHeight() - 4.0f, 8.0f);
    }

    g.setColour (targetMarker);
    // Drawn whether or not the input is measured, so the target can be set with the monitor off.
    // The 2 px line is centred on its level.
    g.fillRect (xOf (static_cast<float> (inputTargetSlider.getValue())) - 1.0f, area.getY(), 2.0f, area.getHeight());

    const auto peak = meter.getPeakDb();
    if (measuring && peak > -60.0f)
    {
        g.setColour (peakMarker);
        g.fillRect (xOf (peak) - 1.0f, area.getY() + 2.0f, 2.0f, area.getHeight() - 4.0f);
    }

    g.setColour (Palette::outlineSoft);
    // The half-pixel inset puts the 1 px line on whole pixels inside the bar; the limits at 0 keep
    // a tiny bar from getting a negative size.
    g.drawRoundedRectangle (area.getX() + 0.5f, area.getY() + 0.5f, std::max (0.0f, area.getWidth() - 1.0f),
                            std::max (0.0f, area.getHeight() - 1.0f), 8.0f, 1.0f);
}
