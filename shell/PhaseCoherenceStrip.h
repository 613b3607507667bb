#pragma once

#include "shell/ChartZoom.h"
#include "shell/LogFrequencyAxis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

// A flat chart under a screen's main chart: phase (-180..180 degrees) above coherence (0..1), over
// one logarithmic frequency axis that the user pans (drag), zooms (wheel, "X+"/"X-") and resets
// (double click). The decay waterfall switches the coherence panel off.
class PhaseCoherenceStrip : public juce::Component
{
public:
    PhaseCoherenceStrip();

    // One value per FFT bin from 0 Hz to half the sample rate. A rate of 0 or less means 48000.
    void setData (const std::vector<float>& phaseDeg, const std::vector<float>& coherence, double sampleRate);
    void clear();
    void setShowCoherence (bool show);

    const std::vector<float>& getPhase() const noexcept { return phaseDeg; }
    const std::vector<float>& getCoherence() const noexcept { return coherence; }
    double getSampleRate() const noexcept { return sampleRate; }
    bool isShowingCoherence() const noexcept { return showCoherence; }
    float getMinHz() const noexcept { return minHz; }
    float getMaxHz() const noexcept { return maxHz; }
    ChartZoom& getZoom() noexcept { return zoom; }

    // The zoom of the "X+" (0.8) and "X-" (1.25) buttons, about the geometric centre of the range.
    void zoomBy (float factor);

    //==============================================================================================
    // Geometry, public so that positions can be checked without pixels.

    static constexpr int plotLeft = 42;
    static constexpr float referenceCoherence = 0.7f;

    struct Layout
    {
        juce::Rectangle<int> phase;      // P
        juce::Rectangle<int> coherence;  // C, empty while the coherence panel is off
    };

    static Layout layoutFor (int width, int height, bool withCoherence) noexcept;
    Layout getLayout() const noexcept { return layoutFor (getWidth(), getHeight(), showCoherence); }

    // Frequency of value i of n values at the current sample rate.
    double frequencyAt (size_t index, size_t count) const noexcept;

    // The current range across a panel's width.
    LogFrequencyAxis frequencyAxis (juce::Rectangle<int> panel) const noexcept;

    // x of a frequency in a panel, clamped to the panel; the panel's left edge for f <= 0.
    float xForFrequency (double hz, juce::Rectangle<int> panel) const noexcept;

    static float phaseY (float degrees, juce::Rectangle<int> panel) noexcept;
    static float coherenceY (float value, juce::Rectangle<int> panel) noexcept;

    // The grid frequencies (1, 2, 5 x 10 ... 10000 Hz) that lie in the shown range.
    std::vector<float> gridFrequencies() const;

    // The curves as painted for the current size, data and range: within each pixel column only the
    // first, lowest, highest and last value (shell/PixelColumns), so that a repaint costs the panel's
    // width and not the data's length.
    juce::Path phasePath() const;
    juce::Path coherencePath() const;

    //==============================================================================================
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    std::vector<float> phaseDeg;
    std::vector<float> coherence;

    // A curve as drawn, made once per setData: each value that is drawn (a phase without NaN, held
    // to +-phaseDrawLimit; a coherence held to 0..1) beside its frequency, in rising order.
    struct DrawnCurve
    {
        std::vector<float> hz, values;
    };
    DrawnCurve drawnPhase, drawnCoherence;
    void makeDrawnCurves();
    // The points of a drawn curve within the shown range, thinned to the panel's pixel columns.
    std::vector<juce::Point<float>> thinnedPoints (const DrawnCurve& curve, juce::Rectangle<int> panel,
                                                   float (*yFor) (float, juce::Rectangle<int>)) const;
    double sampleRate = 48000.0;
    float minHz = 20.0f, maxHz = 20000.0f;
    bool showCoherence = true;
    ChartZoom zoom;
    juce::Point<float> dragStart;
    float dragMinHz = 20.0f, dragMaxHz = 20000.0f;

    int panelWidth() const noexcept;
    void setRange (double newMin, double newMax);
    void zoomAbout (double centreHz, float factor);
    void paintFrequencyGrid (juce::Graphics&, juce::Rectangle<int> panel, bool withLabels) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PhaseCoherenceStrip)
};

std::unique_ptr<PhaseCoherenceStrip> makePhaseCoherenceStrip();
