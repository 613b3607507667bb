#pragma once

#include "session/model/SessionModel.h"
#include "shell/SpectrumDisplay.h"
#include "timealign/sweep/CompareAnalysis.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The "compare" screen: each channel's first sweep take ("보정 전") against its latest ("보정 후"),
// both responses in a chart with the target curve, and a table of the change per channel in error
// against the target, arrival delay and polarity.
//
// The screen owns no measurements: it reads the takes and the target from the session model each
// time it becomes visible and after its baseline button, so it shows the state at the moment the
// user opens it and does not follow new measurements while open. Message thread only; no timer,
// nothing to stop when the user leaves. The rows, texts and colours are CompareAnalysis's.
class ComparePanel : public juce::Component
{
public:
    using Take = CompareAnalysis::Take;
    using Row = CompareAnalysis::Row;
    using Band = CompareAnalysis::Band;

    explicit ComparePanel (SessionModel& model);
    ~ComparePanel() override;

    //==============================================================================================
    // Makes the current takes the new baseline (the baseline button, before its refresh).
    std::function<void()> onMakeBaseline;

    //==============================================================================================
    // Rebuilds the rows, the channel list, the chart and the summary from the model's baseline,
    // results and target (the curve the target screen shows, applied or not).
    void refresh();

    // Shows one row's curves in the chart; an index outside the rows leaves the chart empty.
    void showChannel (int index);

    static void responseFromMagnitude (const Take& take, std::vector<float>& freqs, std::vector<float>& db);
    Row& findOrAddRow (const Take& take);
    float alignToTarget (Band band, const std::vector<float>& freqs, std::vector<float>& curve) const;
    static juce::String formatOptional (bool present, float value, int decimals);

    // The row of the table that the channel list selects, or -1.
    int selectedRow() const;

    //==============================================================================================
    // Geometry, for a screen w wide and h high.
    static juce::Rectangle<int> chartBounds (int w, int h);
    static juce::Rectangle<int> tablePanelBounds (int w, int h);

    // Where paint puts the texts of a row of the table (index from 0), and the title.
    struct RowAreas
    {
        juce::Rectangle<int> background, name, errorLine, delayLine;
    };

    juce::Rectangle<int> tableTitleArea() const;
    RowAreas rowAreas (int index) const;

    // How many rows the table panel has room for.
    int visibleRowCapacity() const;

    //==============================================================================================
    void visibilityChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    //==============================================================================================
    std::unique_ptr<SpectrumDisplay> chart;
    juce::ComboBox channelBox;
    juce::TextButton baselineButton;
    juce::Label summaryLabel;

    std::vector<Row> rows;
    std::vector<float> targetFreqs, targetDb;

    // The response chart's level range.
    static constexpr float chartMinDb = -30.0f;
    static constexpr float chartMaxDb = 12.0f;

    static constexpr int rowHeight = 44;

private:
    SessionModel& model;

    juce::Rectangle<int> tableInner() const;
    int firstRowY() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComparePanel)
};
