/*
 * Keeps a list of saved measurements and mirrors it into named overlays on the charts. Saving
 * copies a measurement into the list and puts the vector that fits a chart's view on that chart;
 * colour, visibility, rename and delete then change the list entry and send the same change to the
 * charts by name. The list is addressed by index and the charts by name, so the two stay in step
 * only while an entry's name and the overlay's key change together. The charts are passed in with
 * each call and not kept. TraceList works out row positions and texts from plain numbers.
 */
#include "analysis/soundmeter/SavedTraces.h"

#include "core/LevelText.h"
#include "core/Utf8.h"

#include <algorithm>

void SMTraceStore::setTrace (const juce::String& name, const SMTrace& trace)
{
    traces[name] = trace;
}

void SMTraceStore::removeTrace (const juce::String& name)
{
    traces.erase (name);
}

void SMTraceStore::renameTrace (const juce::String& from, const juce::String& to)
{
    // The test for a taken name comes before the extract: once a node is out of the map, a refused
    // insert would leave it in the local handle, and the trace would be gone on return.
    if (from == to || traces.count (to) != 0)
        return;

    auto entry = traces.extract (from);
    if (entry.empty())
        return;

    // A map key can be changed only through an extracted node, which also keeps the sample vector
    // from being copied. The label follows the key, as putOverlays gives both the same name.
    entry.key() = to;
    entry.mapped().label = to;
    traces.insert (std::move (entry));
}

void SMTraceStore::setTraceColour (const juce::String& name, juce::uint32 colour)
{
    if (auto it = traces.find (name); it != traces.end())
        it->second.colour = colour;
}

void SMTraceStore::setTraceVisible (const juce::String& name, bool on)
{
    if (auto it = traces.find (name); it != traces.end())
        it->second.visible = on;
}

juce::uint32 SavedTraces::nextTraceColour (int counter)
{
    const int n = static_cast<int> (saveColours.size());
    // The remainder takes the sign of the counter, so n is added to bring it into range: 7 gives
    // 1, and -1 gives -1 + 6 = 5.
    return saveColours[static_cast<size_t> (((counter % n) + n) % n)];
}

juce::uint32 SavedTraces::nextSwatchColour (juce::uint32 colour)
{
    const auto it = std::find (swatchColours.begin(), swatchColours.end(), colour);
    if (it == swatchColours.end())
        return swatchColours.front();

    const auto next = std::next (it);
    return next == swatchColours.end() ? swatchColours.front() : *next;
}

namespace
{
    // The vector a chart of the given view shows of a saved measurement. Every frequency view without
    // a vector of its own (magnitude, spectrum, spectrogram) takes the magnitude.
    const std::vector<float>& vectorForView (const SavedTraces::SavedTrace& t, SMChartType type)
    {
        switch (type)
        {
            case SMChartType::Impulse: return t.impulse;
            case SMChartType::Phase: return t.phaseDeg;
            case SMChartType::Coherence: return t.coherence;
            case SMChartType::GroupDelay: return t.groupDelayMs;
            case SMChartType::Magnitude:
            case SMChartType::Spectrum:
            case SMChartType::Spectrogram: break;
        }
        return t.magnitudeDb;
    }

    // Gives every chart the overlay of the saved trace under its name, skipping charts whose vector
    // is empty.
    void putOverlays (const SavedTraces::SavedTrace& saved, const SavedTraces::Charts& charts)
    {
        for (auto* chart : charts)
        {
            const auto type = chart->getType();
            const auto& data = vectorForView (saved, type);
            if (data.empty())
                continue;

            SMTrace overlay;
            overlay.data = data;
            overlay.sampleRate = saved.sampleRate;
            overlay.peakMs = saved.delayMs;
            overlay.peakIndex = saved.peakIndex;
            overlay.colour = saved.colour;
            overlay.label = saved.name;
            overlay.visible = saved.visible;
            overlay.isImpulse = type == SMChartType::Impulse;
            chart->setTrace (saved.name, overlay);
        }
    }
}

bool SavedTraces::save (const Measurement& m, const Charts& charts)
{
    if (m.impulse.empty() && m.magnitudeDb.empty())
        return false;

    SavedTrace t;
    t.impulse = m.impulse;
    t.magnitudeDb = m.magnitudeDb;
    t.phaseDeg = m.phaseDeg;
    t.coherence = m.coherence;
    t.groupDelayMs = m.groupDelayMs;
    t.delayMs = m.delayMs;
    t.peakIndex = m.peakIndex;
    t.sampleRate = m.sampleRate;
    t.visible = true;
    // The counter grows with saves and is not set back by remove, while the name comes from the
    // list's length. With two entries saved and the first removed, the next save takes the third
    // colour but its name ends in 2 again.
    t.colour = nextTraceColour (traceColourCounter);
    ++traceColourCounter;
    t.name = u8 ("저장 ") + juce::String (static_cast<int> (savedTraces.size()) + 1);

    savedTraces.push_back (std::move (t));
    const auto& saved = savedTraces.back();

    putOverlays (saved, charts);
    return true;
}

bool SavedTraces::cycleColour (int index, const Charts& charts)
{
    if (! inList (index))
        return false;

    auto& t = savedTraces[static_cast<size_t> (index)];
    t.colour = nextSwatchColour (t.colour);
    for (auto* chart : charts)
        chart->setTraceColour (t.name, t.colour);
    return true;
}

bool SavedTraces::setVisible (int index, bool on, const Charts& charts)
{
    if (! inList (index))
        return false;

    auto& t = savedTraces[static_cast<size_t> (index)];
    t.visible = on;
    for (auto* chart : charts)
        chart->setTraceVisible (t.name, on);
    return true;
}

bool SavedTraces::remove (int index, const Charts& charts)
{
    if (! inList (index))
        return false;

    // A copy, because the name is still needed after the erase has destroyed the entry it came
    // from.
    const auto name = savedTraces[static_cast<size_t> (index)].name;
    for (auto* chart : charts)
        chart->removeTrace (name);
    savedTraces.erase (savedTraces.begin() + index);

    // Entries of one name share one overlay per chart. When another entry of this name stays in the
    // list, the overlay is its own again (the newest of them), so it does not vanish from the charts
    // with the deleted entry.
    for (auto it = savedTraces.rbegin(); it != savedTraces.rend(); ++it)
    {
        if (it->name == name)
        {
            putOverlays (*it, charts);
            break;
        }
    }
    return true;
}

SavedTraces::RenameOutcome SavedTraces::rename (int index, const juce::String& text, const Charts& charts)
{
    if (! inList (index))
        return RenameOutcome::outsideList;

    const auto newName = text.trim();
    if (newName.isEmpty())
        return RenameOutcome::restoreOldName;

    auto& t = savedTraces[static_cast<size_t> (index)];
    if (newName == t.name)
        return RenameOutcome::unchanged;

    // The charts know the overlay by the old name, so they are told before the entry's name is
    // overwritten.
    for (auto* chart : charts)
        chart->renameTrace (t.name, newName);
    t.name = newName;
    return RenameOutcome::renamed;
}

void SavedTraces::setShowLive (bool on, const Charts& charts)
{
    showLive = on;
    for (auto* chart : charts)
        chart->setShowLive (on);
}

namespace TraceList
{
    Layout layout (int viewportWidth, int viewportHeight, int savedCount)
    {
        Layout l;
        l.rowWidth = viewportWidth < 11 ? 154 : viewportWidth - 8;
        l.liveRow = { 0, 4, l.rowWidth, 38 };
        // Rows are 38 high with a gap of 2. Three saved rows start at 44, 84 and 124, the last
        // ends at 162, and the content is at least 48 + 120 = 168 high. A negative count gives no
        // rows and the height of an empty list.
        for (int k = 0; k < savedCount; ++k)
            l.savedRows.push_back ({ 0, 44 + 40 * k, l.rowWidth, 38 });
        l.contentWidth = l.rowWidth;
        l.contentHeight = std::max (viewportHeight, 48 + 40 * std::max (0, savedCount));
        return l;
    }

    juce::String delayText (float delayMs)
    {
        return LevelText::fixed (delayMs, 2, LevelText::NegativeZero::keepMinus) + "ms";
    }

    juce::uint32 toggleTextColour (juce::uint32 rowColour, bool on)
    {
        // 0xfffbbf24 becomes 0x80fbbf24 when off.
        return on ? rowColour : ((rowColour & 0x00ffffffu) | 0x80000000u);
    }
}
