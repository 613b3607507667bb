// How the screens talk to each other. No screen holds a pointer to another. Results and the inputs
// many screens share (the enabled channels, the applied target) live in the session model: a screen
// writes them there and the screens that follow them read the model and hear its notices. What is
// left here is a screen's own callback members, set once after the screens exist to closures that
// write the model, read it into the record a screen wants, or ask another screen to act. The hooks
// are grouped by what flows through them; a group whose screens are still placeholders names the
// hooks that go there once they are built.
//
// The chrome bars' hooks are navigation and stay with the main component (MainComponent.cpp).

#include "shell/ScreenWiring.h"

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "distortion/AcousticsPanel.h"
#include "session/charts/ReportCharts.h"
#include "distortion/DistortionPanel.h"
#include "guide/AssistantDrawer.h"
#include "guide/AutoMode.h"
#include "help/ManualPanel.h"
#include "levels/LevelMatchPanel.h"
#include "levels/SPLPanel.h"
#include "session/SessionPanel.h"
#include "setup/ChannelsPanel.h"
#include "setup/DevicePanel.h"
#include "setup/ReferenceLevelPanel.h"
#include "timealign/ComparePanel.h"
#include "timealign/DelayCalcPanel.h"
#include "timealign/SweepPanel.h"
#include "timealign/WaterfallPanel.h"
#include "timealign/XoverAlignPanel.h"
#include "tuning/ChannelTargetPanel.h"
#include "tuning/EQRecommendPanel.h"
#include "tuning/LiveEQPanel.h"
#include "tuning/TargetPanel.h"
#include "tuning/XoverPanel.h"
#include "tuning/chtarget/ChannelTargetAnalysis.h"
#include "tuning/xover/XoverAnalysis.h"

namespace
{
    // The catalogue is process-wide and outlives any main component; this records which wiring set
    // its notification, so that only that one clears it.
    const ScreenWiring* catalogueHookOwner = nullptr;
}

//==================================================================================================
ScreenWiring::ScreenWiring (MainComponent& m, AssistantDrawer& assistant) : main (m), model (m.getSessionModel())
{
    //----------------------------------------------------------------------------------------------
    // Microphone calibration: the reference-level screen's offset reaches the screens that show
    // levels in dB SPL, in this order: the SPL screen, the analyser, the sound meter. Then the
    // same calls once at start-up when ReferenceLevels says the microphone is calibrated.
    main.refLevel().onMicCalibrationChanged = [this] (float offsetDb, bool calibrated)
    {
        main.spl().setMicCalibration (offsetDb, calibrated);
        main.analyser().setMicCalibration (calibrated, offsetDb);
        main.soundMeter().setMicCalibration (offsetDb, calibrated);
    };

    if (const auto& levels = ReferenceLevels::instance(); levels.micCalibrated.load())
    {
        main.spl().setMicCalibration (levels.micCalOffset.load(), true);
        main.analyser().setMicCalibration (true, levels.micCalOffset.load());
        main.soundMeter().setMicCalibration (levels.micCalOffset.load(), true);
    }

    //----------------------------------------------------------------------------------------------
    // Session: the session screen saves and reports the snapshot of every result, pushes a loaded
    // session back into the screens and puts the screens' pictures into the reports
    // (SessionSnapshot.cpp).
    main.session().getSessionData = [this] { return main.sessionSnapshot(); };
    main.session().onSessionLoaded = [this] (const Session::Data& data) { main.restoreSession (data); };
    main.session().getReportImages = [] (const Session::Data& data) { return Session::reportCharts (data); };

    //----------------------------------------------------------------------------------------------
    // Channel selection: the channel screen's enabled set becomes the model's, which every screen
    // that works per channel follows (and the crossover guard reads). At start-up the channel
    // screen's set (empty) is pushed once, so the screens that list every channel until they are
    // told otherwise start from the same selection as the rest.
    main.channels().onSelectionChanged = [this] (const std::set<juce::String>& enabled) { model.setEnabledChannels (enabled); };
    model.setEnabledChannels (main.channels().getEnabledChannels());

    //----------------------------------------------------------------------------------------------
    // Catalogue: an added, edited or removed channel refreshes every screen that lists channels.
    // The catalogue outlives the main component: the closure checks that the component still
    // exists, and the wiring's destructor clears it as well.
    ChannelCatalogue::instance().onChanged = [safe = juce::Component::SafePointer<MainComponent> (&main), this]
    {
        if (safe != nullptr)
            channelCatalogueChanged();
    };
    catalogueHookOwner = this;

    //----------------------------------------------------------------------------------------------
    // Targets: the target curve and the crossover response reach the screens that draw or score
    // against them. (The comparison reads the curve the target screen shows from the model.)
    //
    // "곡선 적용" makes the curve the applied one, which the EQ recommendation, the analyser, the live
    // EQ, the SPL screen and the per-channel target screen follow.
    main.target().onTargetChanged = [this] (const std::vector<float>& freqs, const std::vector<float>& db)
    {
        model.setAppliedTarget ({ freqs, db });
    };

    // The crossover screen's filter response, drawn on the live EQ's chart when it asks for it.
    main.xover().onResponseChanged = [&liveEqScreen = main.liveEq()] (const std::vector<float>& freqs, const std::vector<float>& db)
    {
        liveEqScreen.setCrossoverCurve (freqs, db);
    };

    //----------------------------------------------------------------------------------------------
    // Results: the time-alignment screen's measurements reach the screens built on them, and
    // corrections reach the graphic EQ.
    //
    // Every completed channel measurement replaces the waterfall's data; then the recommendation
    // lists the new channel.
    main.sweep().onResult = [&sweepScreen = main.sweep(), &waterfallScreen = main.waterfall(), &recommendScreen = main.eqRecommend()] (
                           const std::vector<float>& ir, double sampleRate, const std::vector<float>& magnitudeDb,
                           const std::vector<float>& phaseDeg)
    {
        // The result just stored is the gauges' channel.
        waterfallScreen.setMeasurement (ir, sampleRate, magnitudeDb, phaseDeg);
        waterfallScreen.setChannelName (sweepScreen.displayNameOf (sweepScreen.qualityChannel));
        recommendScreen.refreshChannels();
    };

    // The crossover alignment and the comparison read the results, the baseline and the target from
    // the model when shown. The comparison's baseline button resets the sweep screen's baseline,
    // after which it refreshes itself.
    main.compare().onMakeBaseline = [this] { main.sweep().resetBaselineToCurrent(); };

    // The recommendation reads the results from the model on every refresh, and hands its gains to
    // the live EQ under the chosen channels' ids.
    auto& recommendScreen = main.eqRecommend();
    recommendScreen.onApply = [&liveEqScreen = main.liveEq()] (const juce::StringArray& ids, const std::array<float, 31>& gains)
    {
        liveEqScreen.applyRecommendation (ids, gains);
    };

    // The per-channel target screen hands its corrections to the live EQ, which is then shown.
    main.channelTarget().onApplyEq = [this] (const std::vector<std::pair<float, float>>& corrections)
    {
        main.liveEq().applyCorrection (corrections);
        main.showPanel ("liveeq");
    };

    //----------------------------------------------------------------------------------------------
    // Requests to this component.
    //
    // The analyser's guide button opens the screen its advice names.
    main.analyser().onNavigate = [this] (const juce::String& key) { main.showPanel (key); };
    //
    // The assistant reads a fresh snapshot for every opening and question, its sources taken here
    // and the snapshot made on its worker; its "auto" resumes AUTO mode where it was left.
    assistant.getContext = [this]
    {
        auto sources = AutoFlow::sourcesOf (model, ReferenceLevels::instance(), MicCalibration::instance(), main.runningDevice());
        return AssistantDrawer::ContextMaker ([sources] { return AutoFlow::contextOf (*sources); });
    };
    assistant.onNavigate = [this] (const juce::String& key)
    {
        if (key == "auto")
            main.getAutoMode().start (-1);
        else
            main.showPanel (key);
    };
    //
    // The manual pictures the other screens through this component.
    if (auto* manual = main.wiredScreens().manual)
        manual->capturePanel = [this] (const juce::String& key, int width, int height, const juce::StringArray& labels)
        {
            return main.capturePanel (key, width, height, labels);
        };
}

ScreenWiring::~ScreenWiring()
{
    if (catalogueHookOwner == this)
    {
        ChannelCatalogue::instance().onChanged = nullptr;
        catalogueHookOwner = nullptr;
    }
}

void ScreenWiring::channelCatalogueChanged()
{
    // The channel screen goes first: it drops ids that no longer exist and announces the pruned
    // set, so every screen refreshed after it already works on the new selection. The per-channel
    // target screen goes last.
    main.channels().refreshChannels();
    main.xover().rebuildChannelButtons();

    auto& sweepScreen = main.sweep();
    sweepScreen.reloadChannelList();
    sweepScreen.refreshChannelViews();
    sweepScreen.rebuildChannelChooser();

    main.levelMatch().refresh();
    main.liveEq().rebuildChannelSelector();

    main.delayCalc().refreshChannels();
    main.channelTarget().refreshMeasured();
}
