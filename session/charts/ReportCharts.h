#pragma once

#include "session/file/HtmlReport.h"
#include "session/file/SessionData.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The chart pictures of the reports (HTML, PDF, preview), painted from a session record alone: the
// chart classes the screens use are made off the window, fed the record's results and painted into
// an image of the report's size. Nothing is read from a screen or the model, so a session loaded
// from its file gives the same pictures as before it was saved.
//
// Each picture shows one fixed view, whatever a screen last showed:
// - "타임 얼라인먼트": the impulse response lanes of every channel with a result, as measured (the
//   lanes' "측정 그대로"), each with its arrival time;
// - "크로스오버 정렬": the first two channels whose curves can be summed (the pair the crossover
//   screen opens with), at the delay and polarity its "자동 정렬" finds, with its result line;
// - "전 대역 왜율": the swept distortion chart with its headline and table, rated against the
//   take's own noise (the record does not carry the sweep's setting, so the perfect path's floor
//   is not known: the screen shows a result read from a file the same way);
// - "실내 음향": the eight values, the EDT, T20 and T30 fits and the octave-band T20 bars
//   (the record keeps no decay curve).
// A picture with nothing to show is left out, never drawn as a "measure first" hint.
//
// Thread: the components are never put on the desktop, and the pictures are painted with the
// software renderer, so this may run on a worker thread as well as on the message thread.
namespace Session
{
    // Width and height of the report's pictures.
    inline constexpr int reportChartWidth = 1230;
    inline constexpr int reportChartHeight = 700;

    // The pictures in report order, titled by their screens "타임 얼라인먼트", "크로스오버 정렬",
    // "전 대역 왜율", "실내 음향"; each one only when it has something to show. Empty at a size of 0 or less.
    ChartImages reportCharts (const Data& data, int width = reportChartWidth, int height = reportChartHeight);

    // The four pictures, in report order.
    enum class ReportChart { timeAlignment, crossover, distortion, acoustics };
    inline constexpr ReportChart allReportCharts[] { ReportChart::timeAlignment, ReportChart::crossover,
                                                     ReportChart::distortion, ReportChart::acoustics };

    // "타임 얼라인먼트", "크로스오버 정렬", "전 대역 왜율", "실내 음향".
    juce::String reportChartTitle (ReportChart which);

    // Paints one picture into g over (0, 0, width, height); false, with nothing painted, when it
    // has nothing to show (or the size is 0 or less).
    bool paintReportChart (juce::Graphics& g, const Data& data, ReportChart which, int width, int height);

    // The indices into channels of the pair the crossover picture sums: the first two records with
    // a name and curves the crossover analysis can use. Empty with fewer than two.
    std::vector<size_t> crossoverPair (const Takes& channels);
}
