#include "shell/ScreenShots.h"

#include "shell/MainComponent.h"

#include "core/FilterSections.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"
#include "guide/AssistantDrawer.h"
#include "guide/flow/AutoContext.h"
#include "session/SessionPanel.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "shell/DemoSession.h"
#include "shell/GuideShots.h"
#include "shell/Motion.h"
#include "timealign/SweepPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"

#include <cmath>

namespace
{
    // The gains of the ISO bands at the given centres (Hz), every other band 0 dB.
    LiveEqProcessing::Gains gainsAt (std::initializer_list<std::pair<float, float>> bands)
    {
        LiveEqProcessing::Gains gains {};
        const auto& centres = isoThirdOctaveCentres();
        for (const auto& [hz, db] : bands)
            for (size_t i = 0; i < centres.size() && i < gains.size(); ++i)
                if (std::abs (centres[i] - hz) < 0.5f)
                    gains[i] = db;
        return gains;
    }

    juce::String runningVersion()
    {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            return app->getApplicationVersion();
        return "2.0.0";
    }
}

bool ScreenShots::isSafeName (const juce::String& key)
{
    if (key.isEmpty() || key == "." || key == "..")
        return false;

    // No separators (so no absolute path and no way up), no leading "~" (JUCE reads it as the home
    // folder), no control characters.
    if (key.containsAnyOf ("/\\") || key.startsWithChar ('~'))
        return false;

    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

bool ScreenShots::writePng (const juce::Image& image, const juce::File& file)
{
    juce::PNGImageFormat png;
    juce::FileOutputStream out (file);
    bool ok = out.openedOk() && out.setPosition (0) && out.truncate().wasOk() && png.writeImageToStream (image, out);

    if (ok)
    {
        out.flush();
        ok = out.getStatus().wasOk();
    }

    return ok;
}

ScreenShots::Report ScreenShots::write (const juce::File& folder, const juce::StringArray& keys)
{
    Report report;

    if (const auto made = folder.createDirectory(); made.failed() || ! folder.isDirectory())
    {
        report.errors.add (u8 ("캡처 폴더를 만들 수 없습니다: ") + folder.getFullPathName()
                           + (made.failed() ? " (" + made.getErrorMessage() + ")" : juce::String()));
        return report;
    }

    auto list = keys;

    if (list.isEmpty())
        for (const auto& stage : navigationTable())
            for (const auto& group : stage.groups)
                for (const auto& item : group.items)
                    list.add (item.screenKey);

    if (keys.isEmpty())
        list.add ("guide");

    Motion::animationsEnabled = false;

    // The demonstration data: two channels measured before and after a correction, the
    // recommendation calculated on them, a live-EQ correction per channel, and the report of it all.
    if (list.contains ("demo"))
    {
        auto& sweepScreen = mc.sweep();
        sweepScreen.setResults ({ DemoSession::makeMeasurement ("Front L", 2.0f, 1.5f, 1.2f),
                                  DemoSession::makeMeasurement ("Front R", 2.5f, 1.0f, 0.0f) });
        sweepScreen.setBaseline ({ DemoSession::makeMeasurement ("Front L", 7.0f, 5.0f, 0.0f),
                                   DemoSession::makeMeasurement ("Front R", 7.5f, 4.0f, 0.0f) });

        mc.showPanel ("eq_recommend");
        mc.resized();
        mc.eqRecommend().calculate();

        list.removeString ("demo");
        list.add ("eq_recommend");
        list.add ("compare");

        // Each channel's correction on the live EQ, switched on.
        mc.liveEq().restoreCorrections ({ { "Front L", gainsAt ({ { 125.0f, -3.7f }, { 1000.0f, -2.4f }, { 2500.0f, 2.7f } }) },
                                       { "Front R", gainsAt ({ { 125.0f, -4.1f }, { 400.0f, 1.2f } }) } },
                                     true);

        // The report of it, with a sample vehicle and a memo long enough to run into the sheet flow.
        auto data = mc.session().getSessionData ? mc.session().getSessionData() : Session::Data {};
        data.title = u8 ("샘플 차량: 현대 쏘나타 2021년식");
        data.app = runningVersion();
        for (int n = 1; n <= 40; ++n)
            data.notes << u8 ("메모 줄 ") << juce::String (n)
                       << u8 (": 운전석 기준 튜닝, 우측 미드 딜레이 재확인 필요. 서브 레벨 +2 dB 고객 요청.\n");

        const ReportPages::ChartList noCharts;
        const auto pdf = folder.getChildFile ("demo-report.pdf");
        juce::String error;
        if (! PdfVector::writePdf (ReportPages::pageCount (data, noCharts), 595.0f, 842.0f,
                                   [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, data, noCharts, page, 72); },
                                   pdf, error))
            report.errors.add (error + " (" + pdf.getFullPathName() + ")");
    }

    for (const auto& key : list)
    {
        if (! isSafeName (key))
        {
            report.errors.add (u8 ("화면 키를 파일 이름으로 쓸 수 없어 건너뜁니다: \"") + key + "\"");
            continue;
        }

        // The AUTO guide's windows, each step as it opens and with its check on this session.
        if (key == "guide")
        {
            const auto context = AutoFlow::contextOf (mc.getSessionModel(), ReferenceLevels::instance(),
                                                      MicCalibration::instance(), mc.runningDevice());
            report.written.addArray (GuideShots::write (folder, context, report.errors));
            continue;
        }

        mc.showPanel (key == "assistant" ? juce::String ("sweep") : key);
        mc.resized();

        // The assistant is pictured open over the time-alignment screen; every other screen without it.
        if (key == "assistant")
        {
            mc.getAssistant().setEvaluateInPlace (true);
            mc.getAssistant().open();
        }
        else if (mc.getAssistant().isVisible())
        {
            mc.getAssistant().close();
        }

        const auto image = mc.createComponentSnapshot ({ 0, 0, MainComponent::standardWidth, MainComponent::standardHeight }, true, 1.0f);
        const auto file = folder.getChildFile (key + ".png");

        if (writePng (image, file))
            report.written.add (file.getFileName());
        else
            report.errors.add (u8 ("화면 그림을 저장할 수 없습니다: ") + file.getFullPathName());
    }

    return report;
}
