// The spectrogram screen without a device: the rows' bins, the colour scale and its top, the image
// scrolling, the controls and the pink-noise switch, the layout and the axis. Spectra are made up
// or pushed into the engine's input analyser by the test itself (with no device open, the test
// thread is its only pusher). The same screen over a real JACK server is in SpectrogramJackTest.cpp.

#include "analysis/SpectrogramPanel.h"
#include "analysis/SpectrogramScale.h"
#include "core/AudioEngine.h"
#include "tests/support/FailingAudioDevice.h"
#include "tests/support/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

// The suite compiles several test files as one: this file's own names stay in a namespace of its own.
namespace spectrogram_panel_test
{

namespace
{
    using testsupport::u8;
    using Scale = std::vector<float>;

    constexpr int fftSize = AudioEngine::analyserSize;
    constexpr int numBins = fftSize / 2 + 1;
    constexpr int newest = SpectrogramScale::columns - 1;

    const juce::Colour firstStop (0xff040007), lastStop (0xfffcfdbf);
    const juce::Colour cleared (0xff08080a);

    using testsupport::click;

    // Silence everywhere but one bin.
    std::vector<float> toneOnBin (int bin, float levelDb, float elsewhereDb = -200.0f)
    {
        std::vector<float> s (numBins, elsewhereDb);
        s[static_cast<size_t> (bin)] = levelDb;
        return s;
    }

    juce::Colour pixel (const SpectrogramPanel& panel, int x, int row)
    {
        return panel.getImage().getPixelAt (x, row);
    }

    int pixelsNotOf (const juce::Image& image, juce::Colour colour)
    {
        int n = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y) != colour ? 1 : 0;
        return n;
    }

    // A sine of `length` samples on the exact centre of bin k at 48 kHz.
    std::vector<float> sineOnBin (int k, float amplitude, int length)
    {
        std::vector<float> x (static_cast<size_t> (length));
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * k * static_cast<double> (i) / fftSize));
        return x;
    }
}

//==================================================================================================
// Rows

TEST (SpectrogramScale, EachRowReadsTheBinNearestItsFrequency)
{
    struct Case
    {
        double fs;
        int row;
        int bin;
    };

    // 20 kHz, the calibrator's row (1010.5 Hz) and 20 Hz at the usual rates; at 32 kHz the rows
    // above the Nyquist frequency (16 kHz lies between rows 6 and 7) all read the last bin.
    const Case cases[] = {
        { 48000.0, 0, 6827 },  { 48000.0, 86, 345 }, { 48000.0, 199, 7 },
        { 44100.0, 0, 7430 },  { 44100.0, 199, 7 },
        { 96000.0, 0, 3413 },  { 96000.0, 86, 172 }, { 96000.0, 199, 3 },
        { 32000.0, 0, 8192 },  { 32000.0, 6, 8192 }, { 32000.0, 7, 8031 }, { 32000.0, 199, 10 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrogramScale::rowBin (c.row, c.fs / fftSize, numBins), c.bin) << c.fs << " Hz, row " << c.row;

    // A spectrum too short for any row, and no bin width at all, stay inside the spectrum.
    EXPECT_EQ (SpectrogramScale::rowBin (199, 48000.0 / fftSize, 3), 2);
    EXPECT_EQ (SpectrogramScale::rowBin (0, 0.0, numBins), numBins - 1);
}

TEST (SpectrogramScale, RowsAreEvenlySpacedInLogFrequencyFrom20kHzDownTo20Hz)
{
    EXPECT_FLOAT_EQ (SpectrogramScale::rowFrequency (0), 20000.0f);
    EXPECT_FLOAT_EQ (SpectrogramScale::rowFrequency (199), 20.0f);

    const auto step = std::pow (1000.0, 1.0 / 199.0);
    for (int row = 1; row < SpectrogramScale::rows; ++row)
        EXPECT_NEAR (SpectrogramScale::rowFrequency (row - 1) / SpectrogramScale::rowFrequency (row), step, 1e-5) << row;
}

//==================================================================================================
// Colours

TEST (SpectrogramScale, LevelsMapOntoTheFiveStopsOverSeventyDb)
{
    const float floor = -100.0f;   // the top is then -30 dB
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        float levelDb;
        juce::uint32 colour;
    };

    const Case cases[] = {
        { -170.0f, 0xff040007 },  { -100.5f, 0xff040007 },  { -100.0f, 0xff040007 },
        { -82.5f, 0xff51127c },   { -65.0f, 0xffb73779 },   { -47.5f, 0xfffc8961 },
        { -30.0f, 0xfffcfdbf },   { 0.0f, 0xfffcfdbf },
        { -inf, 0xff040007 },     { inf, 0xfffcfdbf },      { std::numeric_limits<float>::quiet_NaN(), 0xff040007 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SpectrogramScale::levelColour (c.levelDb, floor).getARGB(), c.colour) << c.levelDb;

    // Half-way between two stops, each channel lies half-way between theirs.
    const auto expectHalfWay = [&] (float levelDb, size_t k)
    {
        const auto got = SpectrogramScale::levelColour (levelDb, floor);
        const auto a = SpectrogramScale::stops[k], b = SpectrogramScale::stops[k + 1];
        EXPECT_NEAR (got.getRed(), (a.getRed() + b.getRed()) / 2.0, 1.0) << levelDb;
        EXPECT_NEAR (got.getGreen(), (a.getGreen() + b.getGreen()) / 2.0, 1.0) << levelDb;
        EXPECT_NEAR (got.getBlue(), (a.getBlue() + b.getBlue()) / 2.0, 1.0) << levelDb;
        EXPECT_EQ (got.getAlpha(), 0xff);
    };

    expectHalfWay (-91.25f, 0);
    expectHalfWay (-73.75f, 1);
    expectHalfWay (-38.75f, 3);
}

TEST (SpectrogramScale, TopJumpsToALouderPeakAndFallsOneTwentiethDbPerColumn)
{
    // A louder peak is taken at once, wherever it lies.
    EXPECT_FLOAT_EQ (SpectrogramScale::nextColourTop (-60.0f, toneOnBin (12, -20.0f)), -20.0f);
    EXPECT_FLOAT_EQ (SpectrogramScale::nextColourTop (-60.0f, toneOnBin (numBins - 1, -59.99f)), -59.99f);

    // A quieter one lets the top fall 0.05 dB per column until it reaches the peak: from -60 to
    // -80 in 400 columns, and no further.
    const auto quiet = toneOnBin (345, -80.0f);
    float top = -60.0f;
    for (int column = 1; column <= 400; ++column)
    {
        top = SpectrogramScale::nextColourTop (top, quiet);
        if (column == 1 || column == 200)
        {
            EXPECT_NEAR (top, -60.0f - 0.05f * static_cast<float> (column), 1e-3f) << column;
        }
    }
    EXPECT_NEAR (top, -80.0f, 1e-3f);
    top = SpectrogramScale::nextColourTop (top, quiet);
    EXPECT_FLOAT_EQ (top, -80.0f);

    // Silence reads -200 dB per bin, but the top stops at -120; bins that are no number or
    // infinite take no part.
    EXPECT_FLOAT_EQ (SpectrogramScale::nextColourTop (-120.0f, std::vector<float> (numBins, -200.0f)), -120.0f);
    EXPECT_FLOAT_EQ (SpectrogramScale::nextColourTop (-119.99f, std::vector<float> (numBins, -200.0f)), -120.0f);
    auto odd = toneOnBin (345, -40.0f);
    odd[3] = std::numeric_limits<float>::quiet_NaN();
    odd[4] = std::numeric_limits<float>::infinity();
    EXPECT_FLOAT_EQ (SpectrogramScale::nextColourTop (-60.0f, odd), -40.0f);
}

//==================================================================================================
// The screen

TEST (SpectrogramPanel, StartsStoppedWithAClearedImage)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);

    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_FALSE (panel.isPinkOn());
    EXPECT_TRUE (panel.startButton.isEnabled());
    EXPECT_FALSE (panel.stopButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지됨"));
    EXPECT_EQ (panel.startButton.getButtonText(), u8 ("시작"));
    EXPECT_EQ (panel.stopButton.getButtonText(), u8 ("정지"));
    EXPECT_EQ (panel.clearButton.getButtonText(), u8 ("지우기"));
    EXPECT_EQ (panel.pinkButton.getButtonText(), u8 ("핑크노이즈 재생"));
    EXPECT_EQ (panel.noteLabel.getText(),
               u8 ("색은 최근 가장 큰 소리를 기준으로 자동 조정됩니다 -- 절대 음압이 아니라 상대적인 세기입니다."));
    EXPECT_EQ (panel.statusLabel.findColour (juce::Label::textColourId).getARGB(), 0xff93a0b0u);
    EXPECT_EQ (panel.noteLabel.findColour (juce::Label::textColourId).getARGB(), 0xff5e6b7bu);

    EXPECT_EQ (panel.getImage().getWidth(), 480);
    EXPECT_EQ (panel.getImage().getHeight(), 200);
    EXPECT_EQ (pixelsNotOf (panel.getImage(), cleared), 0);
    EXPECT_EQ (panel.getColourTop(), -60.0f);
    EXPECT_FALSE (engine.isOutputOn());
}

TEST (SpectrogramPanel, ColumnsEnterOnTheRightAndScrollLeft)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);
    const double binWidth = 48000.0 / fftSize;

    // A tone on the calibrator's row: its row at the top colour, 20 kHz and 20 Hz 170 dB below.
    panel.addColumn (toneOnBin (345, -30.0f), binWidth);
    EXPECT_FLOAT_EQ (panel.getColourTop(), -30.0f);
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);
    EXPECT_EQ (pixel (panel, newest, 0), firstStop);
    EXPECT_EQ (pixel (panel, newest, 199), firstStop);
    EXPECT_EQ (pixel (panel, newest - 1, 86), cleared);

    // The next column moves it one pixel left, every row alike.
    panel.addColumn (toneOnBin (6827, -30.0f), binWidth);
    EXPECT_EQ (pixel (panel, newest - 1, 86), lastStop);
    EXPECT_EQ (pixel (panel, newest - 1, 0), firstStop);
    EXPECT_EQ (pixel (panel, newest, 0), lastStop);
    EXPECT_EQ (pixel (panel, newest, 86), firstStop);
    EXPECT_EQ (pixel (panel, newest - 2, 0), cleared);

    // An empty spectrum adds nothing.
    const auto before = panel.getImage().createCopy();
    panel.addColumn ({}, binWidth);
    for (int row = 0; row < SpectrogramScale::rows; ++row)
        ASSERT_EQ (pixel (panel, newest, row), before.getPixelAt (newest, row)) << row;

    // 478 more columns push the first one to the left edge; one more and the cleared pixels are gone.
    for (int i = 0; i < 478; ++i)
        panel.addColumn (toneOnBin (7, -30.0f), binWidth);
    EXPECT_EQ (pixel (panel, 0, 86), lastStop);
    EXPECT_GT (pixelsNotOf (panel.getImage(), cleared), 0);
    panel.addColumn (toneOnBin (7, -30.0f), binWidth);
    EXPECT_EQ (pixel (panel, 0, 0), lastStop);
    EXPECT_EQ (pixel (panel, newest, 199), lastStop);
    for (int x = 0; x < SpectrogramScale::columns; ++x)
        EXPECT_NE (pixel (panel, x, 100), cleared) << x;
}

TEST (SpectrogramPanel, AfterClearingAQuietSpectrumClimbsToTheTopColourIn400Columns)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);
    const double binWidth = 48000.0 / fftSize;

    panel.addColumn (toneOnBin (345, -10.0f), binWidth);
    panel.clearImage();
    EXPECT_EQ (pixelsNotOf (panel.getImage(), cleared), 0);
    EXPECT_EQ (panel.getColourTop(), -60.0f);

    // A peak at -80 dB sits 50 dB over the bottom of a scale topped at -60: between the third and
    // fourth stops, neither of them.
    const auto quiet = toneOnBin (345, -80.0f, -160.0f);
    panel.addColumn (quiet, binWidth);
    const auto peak = pixel (panel, newest, 86);
    const auto third = SpectrogramScale::stops[2], fourth = SpectrogramScale::stops[3];
    EXPECT_GT (peak.getRed(), third.getRed());
    EXPECT_LT (peak.getRed(), fourth.getRed());
    EXPECT_GT (peak.getGreen(), third.getGreen());
    EXPECT_LT (peak.getGreen(), fourth.getGreen());

    for (int column = 2; column < 400; ++column)
        panel.addColumn (quiet, binWidth);
    EXPECT_NE (pixel (panel, newest, 86), lastStop);
    EXPECT_NEAR (panel.getColourTop(), -79.95f, 1e-3f);

    panel.addColumn (quiet, binWidth);
    EXPECT_NEAR (panel.getColourTop(), -80.0f, 1e-3f);
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);
    EXPECT_EQ (pixel (panel, newest, 0), firstStop);   // 80 dB below the peak
}

TEST (SpectrogramPanel, TicksTakeTheInputAnalysersLatestSpectrum)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);

    // Nothing published yet: no column.
    panel.timerCallback();
    EXPECT_EQ (pixelsNotOf (panel.getImage(), cleared), 0);

    // A sine of amplitude 0.5 on the centre of bin 345 (1010.74 Hz at the 48 kHz used without a
    // device) reads -4.77 - 6.02 dB in its bin, the top of the scale.
    const auto sine = sineOnBin (345, 0.5f, fftSize);
    engine.getInputAnalyser().push (sine.data(), fftSize);
    panel.timerCallback();
    EXPECT_NEAR (panel.getColourTop(), -10.79f, 0.02f);
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);
    EXPECT_EQ (pixel (panel, newest, 0), firstStop);
    EXPECT_EQ (pixel (panel, newest - 1, 86), cleared);

    // A column on every tick that finds a spectrum, changed or not.
    panel.timerCallback();
    EXPECT_EQ (pixel (panel, newest - 1, 86), lastStop);
    EXPECT_EQ (pixel (panel, newest - 2, 86), cleared);
}

TEST (SpectrogramPanel, StartStopAndClearKeepTheirOwnState)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen starts on a running device only
    SpectrogramPanel panel (engine);
    panel.addColumn (toneOnBin (345, -30.0f), 48000.0 / fftSize);

    click (panel.startButton);
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (panel.getTimerInterval(), 50);
    EXPECT_FALSE (panel.startButton.isEnabled());
    EXPECT_TRUE (panel.stopButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("실행 중"));
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);   // starting does not clear

    click (panel.stopButton);
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_TRUE (panel.startButton.isEnabled());
    EXPECT_FALSE (panel.stopButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지됨"));

    // Started again, the history and the scale go on from where they were.
    click (panel.startButton);
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);
    EXPECT_FLOAT_EQ (panel.getColourTop(), -30.0f);

    // Clearing while running keeps it running.
    click (panel.clearButton);
    EXPECT_TRUE (panel.isRunning());
    EXPECT_TRUE (panel.isTimerRunning());
    EXPECT_EQ (pixelsNotOf (panel.getImage(), cleared), 0);
    EXPECT_EQ (panel.getColourTop(), -60.0f);

    // Leaving the screen is a stop.
    panel.deactivate();
    EXPECT_FALSE (panel.isRunning());
    EXPECT_FALSE (panel.isTimerRunning());
    EXPECT_TRUE (panel.startButton.isEnabled());
    EXPECT_EQ (panel.statusLabel.getText(), u8 ("정지됨"));
}

TEST (SpectrogramPanel, PinkNoiseButtonSwitchesTheEnginesPinkNoiseApartFromRunning)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen starts on a running device only
    SpectrogramPanel panel (engine);

    const auto expectPink = [&] (bool on)
    {
        EXPECT_EQ (panel.isPinkOn(), on);
        EXPECT_EQ (engine.isOutputOn(), on);
        EXPECT_EQ (panel.pinkButton.getButtonText(), on ? u8 ("핑크노이즈 정지") : u8 ("핑크노이즈 재생"));
        EXPECT_EQ (panel.pinkButton.findColour (juce::TextButton::buttonColourId).getARGB(), on ? 0xffff5d6cu : 0xff141b24u);
        // On the danger fill the text is white, as on every button of that colour; off, the look and feel's own.
        EXPECT_EQ (panel.pinkButton.isColourSpecified (juce::TextButton::textColourOffId), on);
        if (on)
        {
            EXPECT_EQ (panel.pinkButton.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
        }
    };

    expectPink (false);

    // On and off by the button, while stopped: the screen does not start.
    click (panel.pinkButton);
    expectPink (true);
    EXPECT_EQ (engine.getGeneratorMode(), AudioEngine::pinkNoise);
    EXPECT_FALSE (panel.isRunning());
    click (panel.pinkButton);
    expectPink (false);

    // Starting and stopping the screen alone leaves it off; stop ends it when on.
    click (panel.startButton);
    expectPink (false);
    click (panel.pinkButton);
    expectPink (true);
    EXPECT_TRUE (panel.isRunning());
    click (panel.stopButton);
    expectPink (false);

    // Leaving the screen ends it, running or not, and the button is back for the return.
    for (const bool running : { false, true })
    {
        if (running)
            click (panel.startButton);
        click (panel.pinkButton);
        expectPink (true);
        panel.deactivate();
        expectPink (false);
        EXPECT_FALSE (panel.isRunning());
    }

    // Stopped when the screen goes with it on.
    {
        SpectrogramPanel other (engine);
        click (other.pinkButton);
        EXPECT_TRUE (engine.isOutputOn());
    }
    EXPECT_FALSE (engine.isOutputOn());
}

TEST (SpectrogramPanel, StartingThePinkNoisePausesColumnsUntilTheAnalyserPublishesAgain)
{
    AudioEngine engine;
    ASSERT_TRUE (testsupport::openSilentStandIn (engine));   // the screen starts on a running device only
    SpectrogramPanel panel (engine);
    const auto sine = sineOnBin (345, 0.5f, fftSize);
    engine.getInputAnalyser().push (sine.data(), fftSize);

    click (panel.pinkButton);       // resets the engine's analysers
    panel.timerCallback();
    EXPECT_EQ (pixelsNotOf (panel.getImage(), cleared), 0);

    engine.getInputAnalyser().push (sine.data(), fftSize);
    panel.timerCallback();
    EXPECT_EQ (pixel (panel, newest, 86), lastStop);
}

//==================================================================================================
// Layout and axis

TEST (SpectrogramPanel, ControlsNoteAndImageSitWhereTheLayoutPutsThem)
{
    AudioEngine engine;
    SpectrogramPanel panel (engine);
    panel.setSize (1230, 700);

    EXPECT_EQ (panel.startButton.getBounds(), juce::Rectangle<int> (16, 16, 90, 46));
    EXPECT_EQ (panel.stopButton.getBounds(), juce::Rectangle<int> (114, 16, 90, 46));
    EXPECT_EQ (panel.clearButton.getBounds(), juce::Rectangle<int> (212, 16, 90, 46));
    EXPECT_EQ (panel.pinkButton.getBounds(), juce::Rectangle<int> (318, 16, 150, 46));
    EXPECT_EQ (panel.statusLabel.getBounds(), juce::Rectangle<int> (484, 16, 730, 46));
    EXPECT_EQ (panel.noteLabel.getBounds(), juce::Rectangle<int> (16, 70, 1198, 18));
    EXPECT_EQ (SpectrogramPanel::imageBounds (1230, 700), juce::Rectangle<int> (56, 96, 1158, 588));
    EXPECT_EQ (SpectrogramPanel::imageAreaBounds (1230, 700), juce::Rectangle<int> (16, 96, 1198, 588));
}

TEST (SpectrogramPanel, AxisLabelsAndHeights)
{
    struct Case
    {
        float hz;
        const char* label;
        int y;          // on a 700 px high screen: the image spans y 96 (20 kHz) to 684 (20 Hz)
    };

    // 100 Hz: 684 - 588 * log10(5) / 3 = 547.002; 1 kHz: 684 - 588 * log10(50) / 3 = 351.002;
    // 10 kHz: 684 - 588 * log10(500) / 3 = 155.002, truncated to the pixel.
    const Case cases[] = {
        { 20.0f, "20", 684 }, { 100.0f, "100", 547 }, { 1000.0f, "1k", 351 }, { 10000.0f, "10k", 155 }, { 20000.0f, "20k", 96 },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (SpectrogramPanel::axisLabel (c.hz), c.label);
        EXPECT_EQ (SpectrogramPanel::axisY (c.hz, 700), c.y) << c.hz;
    }
}

} // namespace spectrogram_panel_test
