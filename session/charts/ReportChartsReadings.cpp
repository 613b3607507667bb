// The report's pictures of the two readings (swept distortion, room acoustics) and the painting
// shared by all four.

#include "session/charts/ReportCharts.h"

#include "session/charts/ReportChartPainting.h"
#include "core/RoomAcoustics.h"
#include "distortion/AcousticsPanel.h"
#include "distortion/BandRTStrip.h"
#include "distortion/DecayChart.h"
#include "distortion/DistortionChart.h"
#include "distortion/readings/AcousticsAnalysis.h"
#include "distortion/readings/SweptDistortionAnalysis.h"
#include "shell/Palette.h"

namespace ReportChartPainting
{
    juce::Image blank (int width, int height)
    {
        juce::Image image (juce::Image::RGB, width, height, false, juce::SoftwareImageType());
        image.clear (image.getBounds(), Palette::background);
        return image;
    }

    namespace
    {
        template <typename Paint>
        void paintIn (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area, Paint&& paint)
        {
            view.setBounds (0, 0, area.getWidth(), area.getHeight());
            juce::Graphics::ScopedSaveState state (g);
            g.reduceClipRegion (area);
            g.setOrigin (area.getPosition());
            paint();
        }
    }

    void paintWhole (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area)
    {
        paintIn (g, view, area, [&] { view.paintEntireComponent (g, true); });
    }

    void paintAlone (juce::Graphics& g, juce::Component& view, juce::Rectangle<int> area)
    {
        paintIn (g, view, area, [&] { view.paint (g); });
    }
}

namespace ReportChartPainting
{
    namespace
    {
        // The rows the distortion screen gives its table and the acoustics screen its band strip.
        constexpr int tableHeight = 48;
        constexpr int stripHeight = 74;

        const char* const fitNames[] { "EDT", "T20", "T30" };

        // A line of text as the screens' labels place it (their default border of 5 px at the sides).
        void drawLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area)
        {
            g.drawText (text, area.reduced (5, 1), juce::Justification::centredLeft, true);
        }
    }

    bool distortion (juce::Graphics& g, const Session::SweptDistortion& swept, juce::Rectangle<int> whole)
    {
        const auto& result = swept.result;
        if (! result.valid)
            return false;

        g.setColour (Palette::background);
        g.fillRect (whole);
        auto area = whole.reduced (6);

        auto top = area.removeFromTop (38);
        g.setColour (Palette::labelText);
        g.setFont (juce::Font (13.0f));
        drawLabel (g, swept.channelName, top.removeFromLeft (110).reduced (2));
        g.setColour (Palette::brightText);
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        drawLabel (g, SweptDistortion::headlineText (result), top.reduced (6, 2));

        // Rated as the screen rated it: against the floor of the sweep the record was taken with.
        const auto floor = SweptDistortion::floorFor (swept);
        area.removeFromTop (4);
        auto table = area.removeFromBottom (tableHeight).reduced (4, 0);
        g.setColour (Palette::labelText);
        g.setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), "Regular", 11.5f));
        const auto rows = juce::StringArray::fromLines (SweptDistortion::tableText (result, *floor));
        const int rowHeight = tableHeight / 3;
        for (int i = 0; i < rows.size(); ++i)
            drawLabel (g, rows[i], table.withHeight (rowHeight).translated (0, i * rowHeight));

        area.removeFromBottom (4);
        DistortionChart chart;
        chart.setResult (result, *floor);
        paintAlone (g, chart, area);
        return true;
    }

    bool acoustics (juce::Graphics& g, const AcousticsResult& record, juce::Rectangle<int> whole)
    {
        if (! record.valid)
            return false;

        // The screen's labels come from its running state; the record holds all they read. An STI
        // of 0 was never computed.
        Acoustics::State state;
        state.result = record;
        state.sti = record.sti;
        state.rating = record.sti > 0.0f ? stiRating (record.sti) : "N/A";
        state.windowOutgrown = record.windowOutgrown;
        state.decayLongerThanWindow = record.windowOutgrown;

        g.setColour (Palette::background);
        g.fillRect (whole);
        auto area = whole.reduced (6);

        auto values = area.removeFromTop (26);
        const int cell = values.getWidth() / 8;
        g.setColour (Palette::brightText);
        g.setFont (juce::Font (14.0f, juce::Font::bold));
        for (const auto& text : Acoustics::labelTexts (state))
            drawLabel (g, text, values.removeFromLeft (cell).reduced (2));

        area.removeFromTop (4);
        std::vector<BandRTStrip::Band> bands;
        for (size_t k = 0; k < record.bandCentres.size(); ++k)
        {
            BandRTStrip::Band band;
            band.centreHz = record.bandCentres[k];
            band.t20Ms = k < record.bandT20Ms.size() ? record.bandT20Ms[k] : 0.0f;
            band.t20Valid = band.t20Ms > 0.0f;   // a failed fit is stored as 0
            bands.push_back (band);
        }

        BandRTStrip strip;
        strip.setBands (std::move (bands));
        paintAlone (g, strip, area.removeFromBottom (stripHeight));
        area.removeFromBottom (4);

        // No curve: the record keeps the decay times, which the fits draw from 0 dB to -60 dB.
        DecayChart chart;
        const float times[] { record.edtMs, record.t20Ms, record.t30Ms };
        for (int k = 0; k < 3; ++k)
            chart.setFit (k, times[k] > 0.0f, times[k], AcousticsPanel::fitColours[static_cast<size_t> (k)], fitNames[k]);
        paintAlone (g, chart, area);
        return true;
    }
}
