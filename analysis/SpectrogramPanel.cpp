/*
 * Turns the input analyser's spectra into a scrolling picture and switches the engine's pink noise
 * from the same screen. While running, a timer tick fetches the latest spectrum, works out its bin
 * width from the device rate and passes both to addColumn, which edits the image in place; paint
 * then stretches that image and lays the axis over it. Start and noise requests first ask
 * DeviceCheck and show its reason when refused. Scrolling and noise have separate flags, but
 * stopping the scroll also ends the noise.
 */
#include "analysis/SpectrogramPanel.h"

#include "core/AudioEngine.h"
#include "core/DeviceCheck.h"
#include "core/LevelText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"
#include "shell/SmallWidgets.h"

#include <cmath>
#include <cstring>

namespace
{
    // The geometry functions below hold sums of these as plain numbers, so both change together:
    // 96 = 16 + 46 + 8 + 18 + 8 (margin, controls, gap, note, gap), 112 = 96 + 16, and 72 = 16 +
    // 40 + 16.
    constexpr int margin = 16;
    constexpr int controlRowHeight = 46;
    constexpr int gap = 8;
    constexpr int noteHeight = 18;
    constexpr int labelColumn = 40;
}

SpectrogramPanel::SpectrogramPanel (AudioEngine& engineToUse)
    : engine (engineToUse),
      image (juce::Image::RGB, SpectrogramScale::columns, SpectrogramScale::rows, true)
{
    startButton.setButtonText (u8 ("시작"));
    stopButton.setButtonText (u8 ("정지"));
    clearButton.setButtonText (u8 ("지우기"));
    pinkButton.setButtonText (u8 ("핑크노이즈 재생"));
    styleAccentButton (startButton);
    styleDangerButton (stopButton);
    pinkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (pinkOffColour));

    startButton.onClick = [this] { start(); };
    stopButton.onClick = [this] { stop(); };
    // clearImage changes pixels only, and while stopped no tick would bring them to the screen,
    // hence the repaint.
    clearButton.onClick = [this] { clearImage(); repaint(); };
    pinkButton.onClick = [this] { togglePink(); };

    statusLabel.setColour (juce::Label::textColourId, Palette::labelText);
    statusLabel.setFont (juce::Font (15.0f));
    noteLabel.setColour (juce::Label::textColourId, Palette::hintText);
    noteLabel.setFont (juce::Font (13.0f));
    noteLabel.setText (u8 ("색은 최근 가장 큰 소리를 기준으로 자동 조정됩니다 -- 절대 음압이 아니라 상대적인 세기입니다."),
                       juce::dontSendNotification);

    for (auto* c : std::initializer_list<juce::Component*> { &startButton, &stopButton, &clearButton, &pinkButton, &statusLabel, &noteLabel })
        addAndMakeVisible (c);

    clearImage();
    // Gives the buttons and status their stopped look; with pinkOn still false, the engine is not
    // touched.
    stop();
}

SpectrogramPanel::~SpectrogramPanel()
{
    stopTimer();
    stopPink();
}

void SpectrogramPanel::deactivate()
{
    stop();
}

//==================================================================================================
void SpectrogramPanel::start()
{
    // A refusal changes the status text alone; the flag, buttons and timer stay as they were. A
    // successful start keeps the old image and scrolls on from it.
    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        statusLabel.setText (why, juce::dontSendNotification);
        return;
    }

    running = true;
    startButton.setEnabled (false);
    stopButton.setEnabled (true);
    statusLabel.setText (u8 ("실행 중"), juce::dontSendNotification);
    startTimer (tickMs);
}

void SpectrogramPanel::stop()
{
    running = false;
    stopTimer();
    startButton.setEnabled (true);
    stopButton.setEnabled (false);
    statusLabel.setText (u8 ("정지됨"), juce::dontSendNotification);
    stopPink();
}

// Independent of running: the noise can be switched on while the image stands still.
void SpectrogramPanel::togglePink()
{
    if (pinkOn)
    {
        stopPink();
        return;
    }

    if (const auto why = DeviceCheck::refusal (engine); why.isNotEmpty())
    {
        statusLabel.setText (why, juce::dontSendNotification);
        return;
    }

    engine.startOutput (AudioEngine::pinkNoise);
    pinkOn = true;
    pinkButton.setButtonText (u8 ("핑크노이즈 정지"));
    pinkButton.setColour (juce::TextButton::buttonColourId, Palette::bad);
    // White on the danger fill, as every button of that colour: the usual grey text is hard to read on it.
    pinkButton.setColour (juce::TextButton::textColourOffId, juce::Colours::white);
}

void SpectrogramPanel::stopPink()
{
    // The engine's output is stopped only if this screen started it, so calling this repeatedly,
    // as stop() and the destructor do, is harmless to other output.
    if (! pinkOn)
        return;

    engine.stopOutput();
    pinkOn = false;
    pinkButton.setButtonText (u8 ("핑크노이즈 재생"));
    pinkButton.setColour (juce::TextButton::buttonColourId, juce::Colour (pinkOffColour));
    // Drops the white override, so the text colour comes from the look and feel again.
    pinkButton.removeColour (juce::TextButton::textColourOffId);
}

//==================================================================================================
void SpectrogramPanel::clearImage()
{
    image.clear (image.getBounds(), juce::Colour (SpectrogramScale::clearedPixel));
    colourTop = SpectrogramScale::clearedTopDb;
}

void SpectrogramPanel::timerCallback()
{
    auto& analyser = engine.getInputAnalyser();

    if (analyser.getLatest (spectrum) && ! spectrum.empty())
    {
        auto* device = engine.getDeviceManager().getCurrentAudioDevice();
        const auto deviceRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
        // No device, or one reporting a rate of 0, falls back to the engine's default rate. The
        // bin width is rate over analyser size: 48000 Hz with a size of 4096 would give 11.72 Hz.
        const auto fs = deviceRate > 0.0 ? deviceRate : AudioEngine::defaultSampleRate;
        addColumn (spectrum, fs / analyser.getSize());
    }

    repaint (imageAreaBounds (getWidth(), getHeight()));
}

void SpectrogramPanel::addColumn (const std::vector<float>& spectrumDb, double binWidthHz)
{
    if (spectrumDb.empty())
        return;

    // The top moves first because the colours depend on it: a top of -60 dB puts the bottom of the
    // 70 dB scale at -130 dB. Columns already drawn keep the colours they got under earlier tops.
    colourTop = SpectrogramScale::nextColourTop (colourTop, spectrumDb);
    SpectrogramScale::columnColours (spectrumDb, binWidthHz, colourTop - SpectrogramScale::rangeDb, newColumn);

    // In place: one move of each row and one new pixel, no copy of the image.
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);
    const auto newest = SpectrogramScale::columns - 1;
    const auto bytesToMove = static_cast<size_t> (pixels.pixelStride * newest);

    for (int row = 0; row < SpectrogramScale::rows; ++row)
    {
        auto* line = pixels.getLinePointer (row);
        // Source and destination overlap by all but one pixel, which memmove allows and memcpy
        // does not. Columns 1 to 479 land on 0 to 478, and the oldest column is lost. The stride
        // is taken from the bitmap because bytes per pixel can differ between platforms.
        std::memmove (line, line + pixels.pixelStride, bytesToMove);
        pixels.setPixelColour (newest, row, newColumn[static_cast<size_t> (row)]);
    }
}

//==================================================================================================
juce::Rectangle<int> SpectrogramPanel::imageBounds (int w, int h)
{
    return { margin + labelColumn, 96, w - 72, h - 112 };
}

juce::Rectangle<int> SpectrogramPanel::imageAreaBounds (int w, int h)
{
    return { margin, 96, w - 2 * margin, h - 112 };
}

// Equal frequency ratios get equal heights; 1000 is 20 kHz over 20 Hz. For h = 512 the span is
// 400, so 1 kHz lies 0.566 of it above 496, at y = 269. The frequency must be above 0 for the
// logarithm.
int SpectrogramPanel::axisY (float frequencyHz, int h)
{
    const auto span = static_cast<double> (h - 112);
    return static_cast<int> (static_cast<double> (h - margin) - span * std::log (static_cast<double> (frequencyHz) / 20.0) / std::log (1000.0));
}

juce::String SpectrogramPanel::axisLabel (float frequencyHz)
{
    return LevelText::hertzShort (static_cast<double> (frequencyHz));
}

void SpectrogramPanel::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();

    g.fillAll (Palette::background);

    // The outline sits just outside the image, which fills its rectangle exactly and would hide it.
    const auto area = imageBounds (w, h);
    g.setColour (Palette::outline);
    g.drawRect (area.expanded (1), 1);
    g.drawImage (image, area.toFloat(), juce::RectanglePlacement::stretchToFit);

    g.setFont (juce::Font (12.0f));

    for (const auto f : axisFrequencies)
    {
        const auto y = axisY (f, h);
        g.setColour (Palette::hintText);
        // The 14 px box is centred on the line, and its 34 px width leaves 6 px of the label
        // column free before the image.
        g.drawText (axisLabel (f), juce::Rectangle<int> (margin, y - 7, 34, 14), juce::Justification::centredRight, false);
        g.setColour (juce::Colour (0x0fffffff));
        // Drawn after the image, since the image would cover it; the low alpha lets the colours
        // show through.
        g.drawHorizontalLine (y, static_cast<float> (margin + labelColumn), static_cast<float> (w - margin));
    }
}

void SpectrogramPanel::resized()
{
    // Slices are cut off in order, so the status label gets whatever width the buttons leave. The
    // note ends at y = 88, 8 px above the image.
    auto area = getLocalBounds().reduced (margin);
    auto row = area.removeFromTop (controlRowHeight);

    startButton.setBounds (row.removeFromLeft (90));
    row.removeFromLeft (gap);
    stopButton.setBounds (row.removeFromLeft (90));
    row.removeFromLeft (gap);
    clearButton.setBounds (row.removeFromLeft (90));
    row.removeFromLeft (16);
    pinkButton.setBounds (row.removeFromLeft (150));
    row.removeFromLeft (16);
    statusLabel.setBounds (row);

    area.removeFromTop (gap);
    noteLabel.setBounds (area.removeFromTop (noteHeight));
}
