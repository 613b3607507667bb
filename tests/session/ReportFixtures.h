#pragma once

#include "core/Utf8.h"
#include "session/file/ReportPages.h"
#include "tests/session/DocumentFixtures.h"
#include "tests/support/ViewPictures.h"

#include <vector>

// Small records for the report pages' tests and what a page shows of them.
namespace reportfixtures
{
    // The document tests' channel with an id and a polarity, SNR 42 dB.
    inline Session::Measurement channel (const juce::String& id, const juce::String& name, float delayMs,
                                         bool certain = true, bool positive = true)
    {
        auto m = documentfixtures::channel (name.toRawUTF8(), delayMs, 42.0f);
        m.id = id;
        m.polarityCertain = certain;
        m.polarityPositive = positive;
        return m;
    }

    // A record with a fixed date, so that two paints of it are the same.
    inline Session::Data dated()
    {
        Session::Data d;
        d.createdAt = "2024-05-01T13:45:10.000+09:00";
        d.app = "2.0.0";
        return d;
    }

    inline Session::Data withChannels (int n)
    {
        auto d = dated();

        for (int i = 0; i < n; ++i)
            d.channels.push_back (channel ("ch" + juce::String (i + 1).paddedLeft ('0', 2),
                                           "CH" + juce::String (i + 1), 1.0f + 0.01f * static_cast<float> (i)));

        return d;
    }

    // 31 gains, all 0 but the given bands (index into the ISO centres).
    inline std::vector<float> gains (std::initializer_list<std::pair<int, float>> bands)
    {
        std::vector<float> g (31, 0.0f);

        for (const auto& [i, v] : bands)
            g[(size_t) i] = v;

        return g;
    }

    // A page painted at `dpi` through the glyph recorder, over white.
    inline viewpictures::Rendered paintedPage (const Session::Data& data, const ReportPages::ChartList& charts,
                                               int page, int dpi = 72)
    {
        const auto geo = ReportPages::geometryFor (dpi);
        return viewpictures::render (
            static_cast<int> (std::ceil (geo.pageWidth)), static_cast<int> (std::ceil (geo.pageHeight)),
            [&] (juce::Graphics& g) { ReportPages::paintPage (g, data, charts, page, dpi); }, juce::Colours::white);
    }

    // Every character a page drew, blanks left out.
    inline juce::String pageText (const viewpictures::Rendered& r)
    {
        return r.textIn (r.image.getBounds().toFloat());
    }

    inline bool shows (const viewpictures::Rendered& r, const juce::String& text)
    {
        return pageText (r).contains (viewpictures::withoutBlanks (text));
    }
}
