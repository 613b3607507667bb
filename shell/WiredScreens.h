#pragma once

class AcousticsPanel;
class ChannelTargetPanel;
class ChannelsPanel;
class ComparePanel;
class DelayCalcPanel;
class DevicePanel;
class DistortionPanel;
class EQRecommendPanel;
class LevelMatchPanel;
class LiveEQPanel;
class ManualPanel;
class RTAPanel;
class ReferenceLevelPanel;
class SPLPanel;
class SessionPanel;
class SoundMeterPanel;
class SweepPanel;
class TargetPanel;
class WaterfallPanel;
class XoverAlignPanel;
class XoverPanel;

// The screens the main component talks to, by class, noted by the screen table's factories as they
// make them (makeScreen in ScreenTable.h): a screen of one of these classes fills its slot, any other
// screen none. So the screens are found once, where they are made, and never looked up by their type.
// A class listed here appears once in a table; a second screen of it would take the slot.
struct WiredScreens
{
    ChannelsPanel* channels = nullptr;
    DevicePanel* device = nullptr;
    ReferenceLevelPanel* refLevel = nullptr;
    RTAPanel* analyser = nullptr;
    SoundMeterPanel* soundMeter = nullptr;
    SweepPanel* sweep = nullptr;
    DelayCalcPanel* delayCalc = nullptr;
    XoverAlignPanel* xoverAlign = nullptr;
    WaterfallPanel* waterfall = nullptr;
    ComparePanel* compare = nullptr;
    LevelMatchPanel* levelMatch = nullptr;
    TargetPanel* target = nullptr;
    SPLPanel* spl = nullptr;
    XoverPanel* xover = nullptr;
    LiveEQPanel* liveEq = nullptr;
    ChannelTargetPanel* channelTarget = nullptr;
    EQRecommendPanel* eqRecommend = nullptr;
    DistortionPanel* distortion = nullptr;
    AcousticsPanel* acoustics = nullptr;
    SessionPanel* session = nullptr;
    ManualPanel* manual = nullptr;

    // The exact class picks its slot; every other screen lands on the template and is not noted.
    void note (ChannelsPanel* s) noexcept { channels = s; }
    void note (DevicePanel* s) noexcept { device = s; }
    void note (ReferenceLevelPanel* s) noexcept { refLevel = s; }
    void note (RTAPanel* s) noexcept { analyser = s; }
    void note (SoundMeterPanel* s) noexcept { soundMeter = s; }
    void note (SweepPanel* s) noexcept { sweep = s; }
    void note (DelayCalcPanel* s) noexcept { delayCalc = s; }
    void note (XoverAlignPanel* s) noexcept { xoverAlign = s; }
    void note (WaterfallPanel* s) noexcept { waterfall = s; }
    void note (ComparePanel* s) noexcept { compare = s; }
    void note (LevelMatchPanel* s) noexcept { levelMatch = s; }
    void note (TargetPanel* s) noexcept { target = s; }
    void note (SPLPanel* s) noexcept { spl = s; }
    void note (XoverPanel* s) noexcept { xover = s; }
    void note (LiveEQPanel* s) noexcept { liveEq = s; }
    void note (ChannelTargetPanel* s) noexcept { channelTarget = s; }
    void note (EQRecommendPanel* s) noexcept { eqRecommend = s; }
    void note (DistortionPanel* s) noexcept { distortion = s; }
    void note (AcousticsPanel* s) noexcept { acoustics = s; }
    void note (SessionPanel* s) noexcept { session = s; }
    void note (ManualPanel* s) noexcept { manual = s; }

    template <typename Other>
    void note (Other*) noexcept {}
};
