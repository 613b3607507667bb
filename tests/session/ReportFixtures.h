#pragma once

#include "core/Utf8.h"
#include "session/file/PdfVector.h"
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

    inline juce::Image solid (int w, int h, juce::Colour colour)
    {
        juce::Image image (juce::Image::RGB, w, h, false);
        image.clear (image.getBounds(), colour);
        return image;
    }

    // A report with every section: three channels (one inverted, one undecided), EQ for one, room
    // acoustics, distortion and a memo whose lines hold the symbols the Nanum faces lack ("−", "✓").
    // Three pages with solidCharts(): sections with extras, the DSP sheet, the charts.
    inline Session::Data fullSession()
    {
        auto d = dated();
        d.title = u8 ("한빛 카오디오 쏘렌토 튜닝");
        d.vehicle = u8 ("기아 쏘렌토 2023");
        d.engineer = u8 ("김서준");
        d.outputRefDBFS = -20.0f;
        d.targetSPL = 85.0f;
        d.inputTargetDBFS = -12.0f;
        d.micCalibrated = true;
        d.micCalOffset = 94.25f;
        d.channels = { channel ("fl", u8 ("프론트 좌"), 1.2f), channel ("fr", u8 ("프론트 우"), 3.456f, true, false),
                       channel ("sub", u8 ("서브우퍼"), 2.0f, false) };
        d.notes = u8 ("도어 트림 잡음 확인 ✓\n리어 레벨 −2.5 dB 낮춤\n서브 위상 재확인 필요");
        d.distortion.result.valid = true;
        d.distortion.result.worstThdPct = 0.35f;
        d.distortion.result.worstThdHz = 1250.0f;
        d.distortion.channelName = u8 ("출력: 전체");
        d.acoustics.valid = true;
        d.acoustics.t20Ms = 180.0f;
        d.acoustics.bandCentres = { 125.0f, 250.0f, 500.0f, 1000.0f };
        d.acoustics.bandT20Ms = { 220.0f, 190.0f, 160.0f };
        d.corrections.liveEq = { { "fl", gains ({ { 12, -3.5f }, { 18, 2.0f } }) } };
        return d;
    }

    // Two chart captures of one colour each.
    inline ReportPages::ChartList solidCharts()
    {
        return { { u8 ("타임 얼라인먼트"), solid (1230, 700, juce::Colour (0xff3060d0)) },
                 { u8 ("실내 음향"), solid (1230, 700, juce::Colour (0xff30a060)) } };
    }

    // The report written as the program writes it: every page painted at 72 dpi, one unit a point.
    inline bool writePdf (const Session::Data& data, const ReportPages::ChartList& charts, const juce::File& file,
                          juce::String& error)
    {
        return PdfVector::writePdf (ReportPages::pageCount (data, charts), 595.0f, 842.0f,
                                    [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, data, charts, page, 72); },
                                    file, error);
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
