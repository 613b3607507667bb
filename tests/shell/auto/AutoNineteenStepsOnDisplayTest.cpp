// AUTO mode's nineteen steps as an installer works through them: a real main component in a window
// on the display, its engine on the simulated car in process. The run starts as the AUTO card starts
// it, every guide window is answered through its buttons, every screen is worked through its own
// controls, and "확인하고 다음 ▶" is clicked on the status bar. Between takes the car changes as the
// installer changes the real one (a speaker's polarity put right, a gain or a delay entered in the
// DSP). The verdicts the run saw are printed at the end.

#include "shell/MainComponent.h"
#include "guide/AutoMode.h"

#include "core/FilterSections.h"
#include "core/ReferenceLevels.h"
#include "guide/AutoGuideContent.h"
#include "guide/AutoStatusBar.h"
#include "setup/ChannelsPanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "distortion/DistortionPanel.h"
#include "timealign/SweepPanel.h"
#include "tuning/TargetCurves.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"
#include "tests/timealign/SweepScreenSupport.h"
#include "session/file/HtmlReport.h"
#include "session/file/PdfVector.h"
#include "session/file/ReportPages.h"
#include "session/file/SessionCsv.h"
#include "session/file/SessionFile.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/session/PdfRenderCompare.h"
#include "tests/session/browser/HeadlessChromium.h"
#include "tests/shell/EngineOnCar.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/shell/WindowedMainComponent.h"
#include "tests/support/CarHarness.h"
#include "tests/support/TestSupport.h"
#include "tests/support/UiTestSupport.h"
#include "tests/support/ViewPictures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <iostream>
#include <stdexcept>
#include <vector>

namespace
{
    using testsupport::deref;
    using testsupport::pumpUntil;
    using testsupport::runPendingMessages;
    using testsupport::u8;
    using State = AutoFlow::Verdict::State;

    const juce::String left = "fl_mw", right = "fr_mw";
    constexpr double fs = 48000.0;
    constexpr int firLength = 4096;

    const juce::String guideTitle = u8 ("AUTO 모드 안내");

    //==============================================================================================
    // The car

    // A mid-woofer's band as the engine's crossover sections make it: LR 24 high-pass at 70 Hz and
    // LR 24 low-pass at 3 kHz, as one impulse response for the car's FIR.
    std::vector<float> midWooferBand()
    {
        std::vector<float> out (firLength, 0.0f);
        out[0] = 1.0f;

        for (const auto& [hz, highPass] : { std::pair { 70.0f, true }, std::pair { 3000.0f, false } })
        {
            CascadeSections sections;
            const int count = designCascade (sections, hz, 24, static_cast<int> (XoverType::linkwitzRiley), highPass, fs);
            for (int k = 0; k < count; ++k)
                sections[static_cast<size_t> (k)].processBlock (out.data(), firLength);
        }

        return out;
    }

    // What the installer's car does at a moment of the run.
    struct CarState
    {
        bool leftInverted = true;
        double rightDelay = 72.0;
        double rightGainDb = -1.0;
        double leftSecondOrder = 0.0;  // c2 of path 1's nonlinearity
        bool calibrator = false;
    };

    rig::CarConfig carOf (const CarState& s, const juce::File& fir)
    {
        rig::CarConfig car;
        car.numOutputs = 2;
        car.paths = { rigtest::speaker (0, 120.0, -3.0, s.leftInverted), rigtest::speaker (1, s.rightDelay, s.rightGainDb) };
        for (auto& p : car.paths)
            p.firFile = fir;
        car.paths[0].poly = { s.leftSecondOrder, 0.0, 0.0, 0.0 };
        car.noiseDbfs = -80.0;
        car.noiseType = rig::NoiseType::pink;
        car.calibrator.enabled = s.calibrator;
        car.calibrator.freqHz = 1000.0;
        car.calibrator.levelDbfs = -26.0;
        return car;
    }

    //==============================================================================================
    // The windows

    juce::DialogWindow* guideWindow() { return testsupport::dialogTitled (guideTitle); }

    // A click as the window system delivers it: through the window's peer, at the button's centre.
    void clickThroughPeer (juce::Component& target)
    {
        auto& window = deref (target.getTopLevelComponent());
        auto& peer = deref (window.getPeer());
        const auto centre = target.getScreenBounds().getCentre();
        for (const bool down : { false, true, false })
        {
            juce::Desktop::setMousePosition (centre);
            const auto mods = down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys();
            peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, (centre - window.getScreenPosition()).toFloat(), mods,
                                   juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                   juce::Time::currentTimeMillis());
        }
        runPendingMessages();
    }

    struct Seen
    {
        int step;
        State state;
        juce::String headline;
        juce::StringArray lines;
    };

    const char* stateName (State s)
    {
        switch (s)
        {
            case State::Pass: return "Pass";
            case State::Warn: return "Warn";
            case State::Fail: return "Fail";
            default: return "Unknown";
        }
    }

    //==============================================================================================
    class AutoNineteenStepsOnDisplay : public viewpictures::OnDisplay
    {
    protected:
        void SetUp() override
        {
            OnDisplay::SetUp();
            if (IsSkipped() || HasFailure())
                return;

            testsupport::tolerateXErrors();
            testsupport::useTemporarySettingsFolder();
            kept.levels.micCalibrated.store (false);

            ASSERT_TRUE (rigtest::writeWav (temp.file ("mid_woofer.wav"), midWooferBand(), fs));

            windowed = std::make_unique<shelltest::WindowedMainComponent>();
            mc = &windowed->mc;
            mc->setSize (1440, 900);
            ASSERT_TRUE (shelltest::putOnCar (mc->getEngine(), carOf (car, fir())));
        }

        void TearDown() override
        {
            // A guide a failed test left open goes (it deletes itself once dismissed), so that no
            // modal window outlives the main component.
            if (auto* open = guideWindow())
                open->exitModalState (0);
            runPendingMessages();
            juce::PopupMenu::dismissAllActiveMenus();
            windowed.reset();
            runPendingMessages();

            std::cout << "\nAUTO verdicts as the run saw them:\n";
            for (const auto& s : seen)
            {
                std::cout << "  " << s.step + 1 << ". " << stateName (s.state) << "  " << s.headline << "\n";
                for (const auto& line : s.lines)
                    std::cout << "        · " << line << "\n";
            }
        }

        juce::File fir() const { return temp.file ("mid_woofer.wav"); }

        ::testing::AssertionResult changeCar()
        {
            return harness::changeCar (mc->getEngine().getDeviceManager(), carOf (car, fir()));
        }

        AutoGuideContent& guide()
        {
            return deref (dynamic_cast<AutoGuideContent*> (deref (guideWindow()).getContentComponent()));
        }

        // Answers the open guide through one of its buttons.
        void answer (const char* buttonText)
        {
            auto& button = deref (testsupport::buttonIn (deref (guideWindow()), u8 (buttonText)));
            clickThroughPeer (button);
        }

        void escapeGuide()
        {
            deref (deref (guideWindow()).getPeer()).handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
            runPendingMessages();
        }

        static const char* primaryText (int step)
        {
            return *AutoFlow::steps()[static_cast<size_t> (step)].screen != 0 ? "이 화면으로 이동" : "확인했습니다";
        }

        // The step's arrival: its guide opens; the installer goes to its screen (or confirms a step
        // without one).
        void arriveAt (int step)
        {
            ASSERT_EQ (mc->getAutoMode().getStep(), step);
            ASSERT_NE (guideWindow(), nullptr) << "no guide for step " << step + 1;
            const auto& s = AutoFlow::steps()[static_cast<size_t> (step)];
            answer (primaryText (step));
            ASSERT_EQ (guideWindow(), nullptr);
            if (*s.screen != 0)
            {
                ASSERT_EQ (mc->getCurrentKey(), juce::String::fromUTF8 (s.screen));
            }
        }

        // "확인하고 다음 ▶" on the bar; what the installer is shown is noted. A step without a
        // verdict goes on at once; otherwise the guide shows the verdict.
        Seen confirm()
        {
            const int step = mc->getAutoMode().getStep();
            clickThroughPeer (deref (testsupport::buttonIn (deref (mc->getAutoMode().getBar()), u8 ("확인하고 다음 ▶"))));
            // The check runs on AUTO mode's worker; its verdict lands a moment later.
            EXPECT_TRUE (pumpUntil ([this] { return ! mc->getAutoMode().isJudging(); }));

            Seen s { step, State::Unknown, {}, {} };
            if (mc->getAutoMode().getStep() == step && guideWindow() != nullptr)
            {
                const auto& v = guide().getVerdict();
                s = { step, v.state, v.headline, v.lines };
            }
            seen.push_back (s);
            EXPECT_EQ (mc->getSessionModel().getAutoProgress().states.at (static_cast<size_t> (step)), static_cast<int> (s.state));
            return s;
        }

        // A step without a check goes on at once when confirmed.
        void passWithoutCheck (int step)
        {
            arriveAt (step);
            const auto v = confirm();
            EXPECT_EQ (v.state, State::Unknown) << step + 1;
            EXPECT_EQ (mc->getAutoMode().getStep(), step + 1);
        }

        // "전 채널 연속 측정" on the sweep screen: every enabled channel swept on its output.
        ::testing::AssertionResult measureAll()
        {
            auto& sweep = mc->sweep();
            testsupport::click (sweep.sequenceButton);
            if (sweep.isIdle())
                return ::testing::AssertionFailure() << "the sequence did not start: " << sweep.hintText;
            // Hang guard only: two one-second sweeps on the paced car take a few seconds.
            return pumpUntil ([&] { return sweep.isIdle(); });
        }

        // A verdict read, the primary answer leads on to the next step and says so.
        void goOn (int fromStep)
        {
            answer ("다음 단계로");
            ASSERT_EQ (mc->getAutoMode().getStep(), fromStep + 1);
        }

        shelltest::ScopedAnimations still { false };
        shelltest::KeptCalibration kept;
        testsupport::TempFolder temp;
        CarState car { true, 72.0, -1.0, 0.0, true };
        std::unique_ptr<shelltest::WindowedMainComponent> windowed;
        MainComponent* mc = nullptr;
        std::vector<Seen> seen;
    };

    // Counts how often `what` stands in `text`.
    int occurrences (const std::string& text, const std::string& what)
    {
        int n = 0;
        for (auto at = text.find (what); at != std::string::npos; at = text.find (what, at + 1))
            ++n;
        return n;
    }

    // What python3's json module reads in the session file, as a JSON summary: per list the
    // arrival, level and polarity of each channel, and the guided mode's step and states.
    juce::var readWithPython (const juce::File& session)
    {
        const auto script = R"PY(
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
def rows(key):
    return {m["id"]: {"delayMs": m["delayMs"], "levelDb": m.get("levelDb"), "positive": m["polarityPositive"],
                      "certain": m["polarityCertain"]} for m in d[key]}
print(json.dumps({"channels": rows("channels"), "baseline": rows("baseline"), "auto": d.get("auto"), "title": d.get("title")}))
)PY";
        const auto run = pdftest::run ({ "python3", "-c", script, session.getFullPathName() });
        if (run.exitCode != 0)
            throw std::runtime_error ("python3 could not read the session: " + run.output.toStdString());
        return juce::JSON::parse (run.output);
    }

    ChannelBtn& channelButton (ChannelsPanel& panel, const juce::String& id)
    {
        for (auto* button : panel.getButtons())
            if (button->id == id)
                return *button;
        throw std::runtime_error ("no channel button for " + id.toStdString());
    }
}

TEST_F (AutoNineteenStepsOnDisplay, TheInstallerWorksThroughEveryStepOnTheCar)
{
    // As the AUTO card starts it.
    mc->getAutoMode().start (0);
    runPendingMessages();
    ASSERT_TRUE (mc->isAutoActive());

    // 1. The checklist is judged on arrival, when its verdict lands.
    ASSERT_TRUE (pumpUntil ([this] { return guideWindow() != nullptr; }));
    EXPECT_EQ (guide().getVerdict().headline, u8 ("시작 전 점검: 2 / 6 — 부족한 항목은 해당 단계에서 채웁니다."));
    arriveAt (0);
    {
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Warn);
        EXPECT_EQ (v.headline, u8 ("시작 전 점검: 2 / 6 — 부족한 항목은 해당 단계에서 채웁니다."));
    }
    goOn (0);

    // 2. The device: the car is already the engine's device.
    arriveAt (1);
    {
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("Virtual Car  ·  48 kHz  ·  입력 2채널"));
    }
    goOn (1);

    // 3. The reference level: the microphone calibrated on the calibrator (1 kHz, -26 dBFS = 94 dB SPL).
    arriveAt (2);
    {
        auto& ref = mc->refLevel();
        testsupport::click (ref.micCard.micMonitorButton);
        ASSERT_TRUE (ref.isCallbackActive());
        ASSERT_TRUE (harness::runDeviceFor (mc->getEngine().getDeviceManager(), 1.5));
        ASSERT_TRUE (pumpUntil ([&] { return std::abs (ref.getInputRmsDb() + 26.0f) < 0.05f; })) << ref.getInputRmsDb();
        testsupport::click (ref.micCard.calibrateButton);
        EXPECT_NEAR (static_cast<double> (kept.levels.micCalOffset.load()), 120.0, 0.05);
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("출력 기준 -20.0 dBFS · 마이크 보정 120.0 dB · 보정 곡선 없음"));
    }
    goOn (2);

    // 4. The noise: the calibrator taken off, the generator off, read flat (Z) against the car's
    // noise, then A-weighted for the check.
    arriveAt (3);
    {
        car.calibrator = false;
        ASSERT_TRUE (changeCar());
        auto& meter = mc->soundMeter();
        meter.weightingBox.setSelectedId (1, juce::sendNotificationSync);
        ASSERT_FALSE (meter.isGeneratorOn());
        meter.start();

        // The reading's own spread: 50 ms readings, one after another.
        auto& manager = mc->getEngine().getDeviceManager();
        ASSERT_TRUE (harness::runDeviceFor (manager, 1.0));
        std::vector<double> readings;
        for (int i = 0; i < 40; ++i)
        {
            ASSERT_TRUE (harness::runDeviceFor (manager, 0.05));
            runPendingMessages();
            ASSERT_TRUE (mc->getSessionModel().getNoise().valid);
            readings.push_back (static_cast<double> (mc->getSessionModel().getNoise().levelDb));
        }
        double mean = 0.0, var = 0.0;
        for (auto r : readings)
            mean += r / static_cast<double> (readings.size());
        for (auto r : readings)
            var += (r - mean) * (r - mean) / static_cast<double> (readings.size() - 1);
        const double sigma = std::sqrt (var);
        std::cout << "noise: mean " << mean << " dB, sigma " << sigma << " dB over " << readings.size() << " readings of 50 ms\n";

        const double reading = static_cast<double> (mc->getSessionModel().getNoise().levelDb);
        EXPECT_LE (std::abs (reading - 40.0), 5.0 * sigma) << "reading " << reading << ", sigma " << sigma;

        // The step's limits are A-weighted, as its guide says: the installer reads it that way.
        meter.weightingBox.setSelectedId (2, juce::sendNotificationSync);
        ASSERT_TRUE (harness::runDeviceFor (manager, 1.0));
        runPendingMessages();
        ASSERT_EQ (mc->getSessionModel().getNoise().weighting, 'A');
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass) << v.headline;
        EXPECT_TRUE (v.headline.contains ("dB(A)")) << v.headline;
    }
    goOn (3);

    // 5. The channels: the two front mid-woofers.
    arriveAt (4);
    {
        testsupport::press (channelButton (mc->channels(), left));
        testsupport::press (channelButton (mc->channels(), right));
        runPendingMessages();
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("2개 채널이 선택되었습니다."));
    }
    goOn (4);

    // 6. The crossovers: 70 Hz and 3 kHz, LR 24, on both.
    arriveAt (5);
    {
        auto& xover = mc->xover();
        for (const auto& id : { left, right })
        {
            xover.selectChannel (id);
            xover.hpSlider.setValue (70.0, juce::sendNotificationSync);
            xover.lpSlider.setValue (3000.0, juce::sendNotificationSync);
            runPendingMessages();
            ChannelTarget::Band band;
            ASSERT_TRUE (xover.getBand (id, band));
            EXPECT_NEAR (static_cast<double> (band.hpHz), 70.0, 0.5) << id;
            EXPECT_NEAR (static_cast<double> (band.lpHz), 3000.0, 5.0) << id;
        }
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("2개 채널에 크로스오버가 설정되었습니다."));
    }
    goOn (5);

    // 7. The microphone in front of the unit.
    passWithoutCheck (6);

    // 8. Polarity: the sweep screen calibrated on its loopback, both channels on their outputs.
    arriveAt (7);
    {
        auto& sweep = mc->sweep();
        ASSERT_TRUE (sweeptest::calibrateOnScreen (sweep, mc->getEngine(), 1));
        sweep.cardMenuChosen (left, SweepPanel::firstOutputItem);
        sweep.cardMenuChosen (right, SweepPanel::firstOutputItem + 1);
        ASSERT_TRUE (measureAll());

        const auto inverted = confirm();
        EXPECT_EQ (inverted.state, State::Fail);
        EXPECT_EQ (inverted.headline, u8 ("역상 1개, 판정 불가 0개 — 고친 뒤 다시 측정하세요."));
        EXPECT_EQ (inverted.lines, juce::StringArray (u8 ("FL Midwoofer : 역상 → DSP에서 이 채널의 극성을 반전하세요")));

        // A required step that fails keeps the installer on its screen.
        answer ("이 화면으로 이동");
        ASSERT_EQ (mc->getAutoMode().getStep(), 7);
        ASSERT_EQ (mc->getCurrentKey(), "sweep");

        car.leftInverted = false;
        ASSERT_TRUE (changeCar());
        ASSERT_TRUE (measureAll());
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("2개 채널 모두 정상 극성입니다."));
    }
    goOn (7);

    // 9. The unit check: about 1 % second-harmonic distortion on the left speaker at the screen's
    // -12 dBFS (amplitude 0.25): c2 A / 2 = 0.01.
    arriveAt (8);
    {
        car.leftSecondOrder = 0.08;
        ASSERT_TRUE (changeCar());
        auto& distortion = mc->distortion();
        distortion.outputBox.setSelectedId (2, juce::sendNotificationSync);   // "출력: 1"
        testsupport::click (distortion.startButton);
        ASSERT_TRUE (distortion.isRunning());
        ASSERT_TRUE (pumpUntil ([&] { return ! distortion.isRunning(); }));
        const auto& result = distortion.getResult();
        ASSERT_TRUE (result.valid);

        // Where the fundamental and its second harmonic both lie inside the band the car's term reads
        // as built. Below the 70 Hz corner the band-pass takes more of the fundamental than of the
        // harmonic (the worst reading is higher), towards 3 kHz more of the harmonic (lower).
        for (const double hz : { 200.0, 500.0 })
        {
            const auto at = std::lower_bound (result.freqs.begin(), result.freqs.end(), static_cast<float> (hz));
            ASSERT_NE (at, result.freqs.end());
            const auto i = static_cast<size_t> (at - result.freqs.begin());
            EXPECT_NEAR (static_cast<double> (result.thdPct[i]), 1.0, 0.1) << hz << " Hz";
        }
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass) << v.headline;
    }
    goOn (8);

    // 10. The microphone to the listening seat.
    passWithoutCheck (9);

    // 11. Level matching on the sweeps: the right speaker 2 dB louder. The installer enters it.
    arriveAt (10);
    {
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_TRUE (v.lines.contains (u8 ("FR Midwoofer : DSP 게인 -2.0 dB"))) << v.lines.joinIntoString ("\n");
    }
    goOn (10);
    car.rightGainDb = -3.0;
    ASSERT_TRUE (changeCar());

    // 12. Each unit's tone on a flat target, chosen and applied on the target screen.
    arriveAt (11);
    {
        mc->showPanel ("target");
        auto& target = mc->target();
        target.presetBox.setSelectedId (TargetCurves::flat, juce::sendNotificationSync);
        ASSERT_EQ (target.presetBox.getText(), u8 ("평탄"));
        testsupport::click (target.applyButton);
        mc->showPanel ("channel_target");

        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass) << v.headline;
        ASSERT_EQ (v.lines.size(), 2);
        for (const auto& line : v.lines)
            EXPECT_GE (line.fromFirstOccurrenceOf (" : ", false, false).getIntValue(), 95) << line;
    }
    goOn (11);

    // 13. Time alignment, measured again after the gain was entered.
    arriveAt (12);
    {
        ASSERT_TRUE (measureAll());
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Warn);
        EXPECT_EQ (v.headline, u8 ("아래 값을 DSP에 넣고, 넣은 뒤 다시 한 번 측정해 확인하세요."));
        EXPECT_TRUE (v.lines.contains (u8 ("FR Midwoofer : DSP 지연 1.00 ms 입력   (거리차 34.3 cm)"))) << v.lines.joinIntoString ("\n");
        escapeGuide();
        ASSERT_EQ (guideWindow(), nullptr);
        ASSERT_EQ (mc->getAutoMode().getStep(), 12);

        viewpictures::savePicture (mc->createComponentSnapshot (mc->getLocalBounds()), "auto-step13-main-window");

        // The installer enters 45 samples of the 48 the DSP needs: remeasured, what is left is shown.
        car.rightDelay = 72.0 + 45.0;
        ASSERT_TRUE (changeCar());
        ASSERT_TRUE (measureAll());
        const auto again = confirm();
        EXPECT_EQ (again.state, State::Warn);
        EXPECT_EQ (again.headline, u8 ("재측정: 정렬 오차 1.00 → 0.06 ms. 남은 값만 지금 값에 더하고 한 번 더 측정하세요."));
        escapeGuide();

        car.rightDelay = 120.0;
        ASSERT_TRUE (changeCar());
        ASSERT_TRUE (measureAll());
        const auto aligned = confirm();
        EXPECT_EQ (aligned.state, State::Pass);
        EXPECT_EQ (aligned.headline, u8 ("모든 채널의 도달 시간이 0.05 ms 안으로 맞았습니다. 정렬 완료입니다."));
    }
    goOn (12);

    // 14. and 15. The centre and the crossover sum are looked at, not judged.
    passWithoutCheck (13);
    passWithoutCheck (14);

    // 16. Left against right on the last sweeps.
    arriveAt (15);
    {
        const auto v = confirm();
        EXPECT_EQ (v.state, State::Pass);
        EXPECT_EQ (v.headline, u8 ("좌/우 평균 레벨 차이 0.0 dB — 3 dB 안쪽입니다."));
    }
    goOn (15);

    // 17. and 18. The EQ and the listening are the installer's own.
    passWithoutCheck (16);
    passWithoutCheck (17);

    // 19. The session saved and the reports written with the program's own writers.
    arriveAt (18);
    auto data = mc->sessionSnapshot();
    data.title = u8 ("AUTO 19단계 — 가상 차량");
    const auto images = mc->reportImages();
    const auto sessionFile = temp.file (u8 ("세션.json"));
    const auto html = temp.file (u8 ("리포트.html"));
    const auto csv = temp.file (u8 ("리포트.csv"));
    const auto pdf = temp.file (u8 ("리포트.pdf"));
    {
        juce::String error;
        ASSERT_TRUE (Session::save (data, sessionFile, error)) << error;
        ASSERT_TRUE (Session::writeHtmlReport (data, html, images, error)) << error;
        ASSERT_TRUE (Session::writeCsv (data, csv, error)) << error;
        ASSERT_TRUE (PdfVector::writePdf (ReportPages::pageCount (data, images), 595.0f, 842.0f,
                                          [&] (juce::Graphics& g, int page) { ReportPages::paintPage (g, data, images, page, 72); }, pdf, error))
            << error;

        const auto v = confirm();
        EXPECT_EQ (v.state, State::Unknown);
    }

    // Confirming the last step finishes the flow.
    EXPECT_FALSE (mc->isAutoActive());
    EXPECT_EQ (guideWindow(), nullptr);
    auto& alert = deref (mc->getAutoMode().getCompletionAlert());
    EXPECT_EQ (alert.getName(), u8 ("AUTO 모드 완료"));
    for (auto* child : alert.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
        {
            clickThroughPeer (*button);
            break;
        }
    EXPECT_EQ (mc->getAutoMode().getCompletionAlert(), nullptr);

    // The independent readers. python3's json: both channels arrive together, positive and
    // certain, at one level; the baseline keeps the car as it was; the guided mode's states are
    // the ones the run recorded.
    {
        const auto read = readWithPython (sessionFile);
        const auto channel = [&] (const char* list, const juce::String& id) { return read[list][juce::Identifier (id)]; };
        for (const auto& id : { left, right })
        {
            EXPECT_TRUE (static_cast<bool> (channel ("channels", id)["positive"])) << id;
            EXPECT_TRUE (static_cast<bool> (channel ("channels", id)["certain"])) << id;
        }
        const auto delay = [&] (const char* list, const juce::String& id) { return static_cast<double> (channel (list, id)["delayMs"]); };
        const auto level = [&] (const char* list, const juce::String& id) { return static_cast<double> (channel (list, id)["levelDb"]); };
        EXPECT_NEAR (delay ("channels", left), delay ("channels", right), 0.01);
        EXPECT_NEAR (level ("channels", left), level ("channels", right), 0.1);
        EXPECT_NEAR (delay ("baseline", left) - delay ("baseline", right), 1.00, 0.01);
        EXPECT_NEAR (level ("baseline", right) - level ("baseline", left), 2.0, 0.1);
        EXPECT_FALSE (static_cast<bool> (channel ("baseline", left)["positive"]));
        EXPECT_TRUE (static_cast<bool> (channel ("baseline", right)["positive"]));

        const auto progress = read["auto"];
        EXPECT_EQ (static_cast<int> (progress["step"]), 18);
        std::map<int, int> recorded;   // the last verdict the run saw on each step
        for (const auto& s : seen)
            recorded[s.step] = static_cast<int> (s.state);
        for (int k = 0; k < 19; ++k)
        {
            const auto key = juce::Identifier (AutoFlow::steps()[static_cast<size_t> (k)].key);
            const int expected = k < 18 ? recorded.at (k) : static_cast<int> (State::Unknown);
            EXPECT_EQ (static_cast<int> (progress["states"][key]), expected) << key.toString();
        }
    }

    // Chromium's DOM: both rows at the reference, both of normal polarity.
    {
        const auto run = headlesschromium::dumpDom (html);
        ASSERT_FALSE (run.notInstalled()) << "chromium is not installed (scripts/setup installs it)";
        ASSERT_TRUE (run.exitCode.has_value()) << "hang guard: chromium did not end and was killed";
        ASSERT_EQ (*run.exitCode, 0) << run.err;
        EXPECT_EQ (occurrences (run.out, u8 ("기준 (0)</td>").toStdString()), 2) << run.out;
        EXPECT_EQ (occurrences (run.out, u8 (">정상</td>").toStdString()), 2) << run.out;
    }

    // The CSV: no delay to add on either channel.
    {
        juce::StringArray rows;
        rows.addLines (csv.loadFileAsString());
        int zeros = 0;
        for (const auto& row : rows)
            if (row.startsWithChar ('"'))
                zeros += juce::StringArray::fromTokens (row, ",", "\"")[2] == "0.00" ? 1 : 0;
        EXPECT_EQ (zeros, 2) << csv.loadFileAsString();
    }

    // The PDF: qpdf finds nothing wrong and poppler's page 1 is the preview's.
    {
        const auto check = pdftest::run ({ "qpdf", "--check", pdf.getFullPathName() });
        EXPECT_EQ (check.exitCode, 0) << check.output;
        const auto renders = pdftest::rendered (pdf);
        const auto previews = ReportPages::renderPage (data, images);
        ASSERT_FALSE (renders.empty());
        ASSERT_FALSE (previews.empty());
        EXPECT_TRUE (viewpictures::savePicture (renders[0], "auto-report-page-1"));
        const auto differing = pdftest::differingPixels (renders[0], previews[0]);
        std::cout << "report page 1: " << differing << " pixels differ from the preview\n";
        EXPECT_LE (differing, pdftest::samePageLimit);
    }
}
