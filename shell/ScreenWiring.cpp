// How the screens talk to each other. No screen holds a pointer to another. Results and the inputs
// many screens share (the enabled channels, the applied target) live in the session model: a screen
// writes them there and the screens that follow them read the model and hear its notices. What is
// left here is a screen's own callback members, set once after the screens exist to closures that
// write the model, read it into the record a screen wants, or ask another screen to act. The hooks
// are grouped by what flows through them; a group whose screens are still placeholders names the
// hooks that go there once they are built.
//
// The chrome bars' hooks are navigation and stay with the main component (MainComponent.cpp).

#include "shell/MainComponent.h"

#include "analysis/RTAPanel.h"
#include "analysis/SoundMeterPanel.h"
#include "core/ChannelCatalogue.h"
#include "core/MicCalibration.h"
#include "core/ReferenceLevels.h"
#include "distortion/AcousticsPanel.h"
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
#include "timealign/sweep/CompareAnalysis.h"
#include "timealign/sweep/XoverAlignAnalysis.h"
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
    // The catalogue is process-wide and outlives any main component; this records which one set
    // its notification, so that only that one clears it.
    const MainComponent* catalogueHookOwner = nullptr;
}

//==================================================================================================
// The screens the wiring talks to, as the table's factories noted them.

namespace
{
    template <typename ScreenType>
    ScreenType& wiredScreen (ScreenType* screen)
    {
        jassert (screen != nullptr); // the screen table has no row of this class
        return *screen;
    }
}

ChannelsPanel& MainComponent::channels() const { return wiredScreen (wired.channels); }
DevicePanel& MainComponent::device() const { return wiredScreen (wired.device); }
ReferenceLevelPanel& MainComponent::refLevel() const { return wiredScreen (wired.refLevel); }
RTAPanel& MainComponent::analyser() const { return wiredScreen (wired.analyser); }
SoundMeterPanel& MainComponent::soundMeter() const { return wiredScreen (wired.soundMeter); }
SweepPanel& MainComponent::sweep() const { return wiredScreen (wired.sweep); }
DelayCalcPanel& MainComponent::delayCalc() const { return wiredScreen (wired.delayCalc); }
XoverAlignPanel& MainComponent::xoverAlign() const { return wiredScreen (wired.xoverAlign); }
WaterfallPanel& MainComponent::waterfall() const { return wiredScreen (wired.waterfall); }
ComparePanel& MainComponent::compare() const { return wiredScreen (wired.compare); }
LevelMatchPanel& MainComponent::levelMatch() const { return wiredScreen (wired.levelMatch); }
TargetPanel& MainComponent::target() const { return wiredScreen (wired.target); }
SPLPanel& MainComponent::spl() const { return wiredScreen (wired.spl); }
XoverPanel& MainComponent::xover() const { return wiredScreen (wired.xover); }
LiveEQPanel& MainComponent::liveEq() const { return wiredScreen (wired.liveEq); }
ChannelTargetPanel& MainComponent::channelTarget() const { return wiredScreen (wired.channelTarget); }
EQRecommendPanel& MainComponent::eqRecommend() const { return wiredScreen (wired.eqRecommend); }
DistortionPanel& MainComponent::distortion() const { return wiredScreen (wired.distortion); }
AcousticsPanel& MainComponent::acoustics() const { return wiredScreen (wired.acoustics); }
SessionPanel& MainComponent::session() const { return wiredScreen (wired.session); }

//==================================================================================================
void MainComponent::wireScreens()
{
    //----------------------------------------------------------------------------------------------
    // Microphone calibration: the reference-level screen's offset reaches the screens that show
    // levels in dB SPL, in this order: the SPL screen, the analyser, the sound meter. Then the
    // same calls once at start-up when ReferenceLevels says the microphone is calibrated.
    refLevel().onMicCalibrationChanged = [this] (float offsetDb, bool calibrated)
    {
        spl().setMicCalibration (offsetDb, calibrated);
        analyser().setMicCalibration (calibrated, offsetDb);
        soundMeter().setMicCalibration (offsetDb, calibrated);
    };

    if (const auto& levels = ReferenceLevels::instance(); levels.micCalibrated.load())
    {
        spl().setMicCalibration (levels.micCalOffset.load(), true);
        analyser().setMicCalibration (true, levels.micCalOffset.load());
        soundMeter().setMicCalibration (levels.micCalOffset.load(), true);
    }

    //----------------------------------------------------------------------------------------------
    // Session: the session screen saves and reports the snapshot of every result, pushes a loaded
    // session back into the screens and puts the screens' pictures into the reports
    // (SessionSnapshot.cpp).
    session().getSessionData = [this] { return sessionSnapshot(); };
    session().onSessionLoaded = [this] (const Session::Data& data) { restoreSession (data); };
    session().getReportImages = [this] { return reportImages(); };

    //----------------------------------------------------------------------------------------------
    // Channel selection: the channel screen's enabled set becomes the model's, which every screen
    // that works per channel follows (and the crossover guard reads). At start-up the channel
    // screen's set (empty) is pushed once, so the screens that list every channel until they are
    // told otherwise start from the same selection as the rest.
    channels().onSelectionChanged = [this] (const std::set<juce::String>& enabled) { model.setEnabledChannels (enabled); };
    model.setEnabledChannels (channels().getEnabledChannels());

    //----------------------------------------------------------------------------------------------
    // Catalogue: an added, edited or removed channel refreshes every screen that lists channels.
    // The catalogue outlives this component: the closure checks that the component still exists,
    // and unwireScreens clears it as well.
    ChannelCatalogue::instance().onChanged = [safe = juce::Component::SafePointer<MainComponent> (this)]
    {
        if (auto* self = safe.getComponent())
            self->channelCatalogueChanged();
    };
    catalogueHookOwner = this;

    //----------------------------------------------------------------------------------------------
    // Targets: the target curve and the crossover response reach the screens that draw or score
    // against them.
    //
    // The providers read the curve the target screen shows now, whether or not it was applied; the
    // target screen always has one.
    auto targetProvider = [this] (std::vector<float>& freqs, std::vector<float>& db)
    {
        freqs = model.getTarget().freqs;
        db = model.getTarget().db;
        return ! freqs.empty();
    };
    analyser().getTargetCurve = targetProvider;
    compare().getTargetCurve = targetProvider;
    eqRecommend().getTargetCurve = targetProvider;

    // "곡선 적용" makes the curve the applied one, which the EQ recommendation, the analyser, the live
    // EQ, the SPL screen and the per-channel target screen follow.
    target().onTargetChanged = [this] (const std::vector<float>& freqs, const std::vector<float>& db)
    {
        model.setAppliedTarget ({ freqs, db });
    };

    // The per-channel target screen judges each unit within the band the crossover screen gives it.
    channelTarget().getCrossover = [this] (const juce::String& id, ChannelTarget::Band& band)
    {
        return crossoverBandOf (model.getCrossovers(), id, band);
    };

    // The crossover screen's filter response, drawn on the live EQ's chart when it asks for it.
    xover().onResponseChanged = [&liveEqScreen = liveEq()] (const std::vector<float>& freqs, const std::vector<float>& db)
    {
        liveEqScreen.setCrossoverCurve (freqs, db);
    };

    //----------------------------------------------------------------------------------------------
    // Results: the time-alignment screen's measurements reach the screens built on them, and
    // corrections reach the graphic EQ.
    //
    // Every completed channel measurement replaces the waterfall's data; then the recommendation
    // lists the new channel.
    sweep().onResult = [&sweepScreen = sweep(), &waterfallScreen = waterfall(), &recommendScreen = eqRecommend()] (
                           const std::vector<float>& ir, double sampleRate, const std::vector<float>& magnitudeDb,
                           const std::vector<float>& phaseDeg)
    {
        // The result just stored is the gauges' channel.
        waterfallScreen.setMeasurement (ir, sampleRate, magnitudeDb, phaseDeg);
        waterfallScreen.setChannelName (sweepScreen.displayNameOf (sweepScreen.qualityChannel));
        recommendScreen.refreshChannels();
    };

    // The crossover alignment pulls the current results, with each take's recorded level, so that
    // it can sum two channels at their true levels.
    xoverAlign().getMeasured = [this] { return XoverAlignAnalysis::fromResults (model.getResults()); };

    // The comparison pulls both lists afresh on every refresh, and its baseline button resets the
    // sweep screen's baseline, after which it refreshes itself.
    auto& compareScreen = compare();
    compareScreen.getBaselineTakes = [this] { return CompareAnalysis::takesFrom (model.getBaseline()); };
    compareScreen.getCurrentTakes = [this] { return CompareAnalysis::takesFrom (model.getResults()); };
    compareScreen.onMakeBaseline = [this] { sweep().resetBaselineToCurrent(); };

    // The recommendation pulls the current results afresh on every refresh, and hands its gains to
    // the live EQ under the chosen channels' ids.
    auto& recommendScreen = eqRecommend();
    recommendScreen.getMeasured = [this] { return EqRecommendAnalysis::measuredFrom (model.getResults()); };
    recommendScreen.onApply = [&liveEqScreen = liveEq()] (const juce::StringArray& ids, const std::array<float, 31>& gains)
    {
        liveEqScreen.applyRecommendation (ids, gains);
    };

    // The per-channel target screen pulls the current sweep results afresh each time it refreshes,
    // and hands its corrections to the live EQ, which is then shown.
    channelTarget().getMeasured = [this] { return ChTarget::measuredFrom (model.getResults()); };
    channelTarget().onApplyEq = [this] (const std::vector<std::pair<float, float>>& corrections)
    {
        liveEq().applyCorrection (corrections);
        showPanel ("liveeq");
    };

    //----------------------------------------------------------------------------------------------
    // Requests to this component.
    //
    // The analyser's guide button opens the screen its advice names.
    analyser().onNavigate = [this] (const juce::String& key) { showPanel (key); };
    //
    // The assistant reads a fresh snapshot for every opening and question, its sources taken here
    // and the snapshot made on its worker; its "auto" resumes AUTO mode where it was left.
    assistantDrawer->getContext = [this]
    {
        auto sources = AutoFlow::sourcesOf (model, ReferenceLevels::instance(), MicCalibration::instance(), runningDevice());
        return AssistantDrawer::ContextMaker ([sources] { return AutoFlow::contextOf (*sources); });
    };
    assistantDrawer->onNavigate = [this] (const juce::String& key)
    {
        if (key == "auto")
            autoMode->start (-1);
        else
            showPanel (key);
    };
    //
    // The manual pictures the other screens through this component.
    if (auto* manual = wired.manual)
        manual->capturePanel = [this] (const juce::String& key, int width, int height, const juce::StringArray& labels)
        {
            return capturePanel (key, width, height, labels);
        };
}

void MainComponent::unwireScreens()
{
    if (catalogueHookOwner == this)
    {
        ChannelCatalogue::instance().onChanged = nullptr;
        catalogueHookOwner = nullptr;
    }
}

void MainComponent::channelCatalogueChanged()
{
    // The channel screen goes first: it drops ids that no longer exist and announces the pruned
    // set, so every screen refreshed after it already works on the new selection. The per-channel
    // target screen goes last.
    channels().refreshChannels();
    xover().rebuildChannelButtons();

    auto& sweepScreen = sweep();
    sweepScreen.reloadChannelList();
    sweepScreen.refreshChannelViews();
    sweepScreen.rebuildChannelChooser();

    levelMatch().refresh();
    liveEq().rebuildChannelSelector();

    delayCalc().refreshChannels();
    channelTarget().refreshMeasured();
}
