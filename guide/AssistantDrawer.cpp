/*
 * Runs the sliding assistant card: it queues questions, has the rules evaluated, posts the replies
 * and animates the result. open() and ask() put turns into pending, evaluatePending() sends a
 * snapshot to the worker, and land() answers the waiting turns in order through postReply(). The
 * ticker calls frameStep(), which moves the card, types the last reply and hides the card once a
 * close has run its course. Conversation, chips and pending are touched on the message thread; the
 * worker handles only what its job captured.
 */
#include "guide/AssistantDrawer.h"

#include "core/ChannelCatalogue.h"
#include "core/UnicodeText.h"
#include "core/Utf8.h"
#include "shell/Palette.h"

#include <cmath>

namespace
{
    // paint() repeats the header and footer heights as plain numbers (the rule at 60, the footer
    // text 30 above the bottom), so a change here must be made there too.
    constexpr int headerHeight = 60;
    constexpr int footerHeight = 30;
    constexpr int inputAreaHeight = 50;
    constexpr int scrollBarThickness = 6;
}

AssistantDrawer::AssistantDrawer()
{
    // onNavigate is looked up at the click, so it may be set after construction.
    thread.onAction = [this] (const juce::String& key)
    {
        if (onNavigate != nullptr)
            onNavigate (key);
    };

    // The false leaves ownership here: the thread is a member, and the viewport must not delete
    // it.
    viewport.setViewedComponent (&thread, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    input.setFont (juce::Font (13.5f));
    input.setIndents (12, 11);
    input.setMultiLine (false);
    input.setReturnKeyStartsNewLine (false);
    input.setTextToShowWhenEmpty (u8 ("증상이나 궁금한 점을 적어 주세요"), Palette::hintText);
    input.setColour (juce::TextEditor::backgroundColourId, Palette::cardFill);
    input.setColour (juce::TextEditor::textColourId, Palette::brightText);
    input.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    input.setColour (juce::TextEditor::focusedOutlineColourId, Palette::assistant);
    input.onReturnKey = [this] { submitInput(); };
    addAndMakeVisible (input);

    closeButton.setColour (juce::TextButton::buttonColourId, juce::Colours::transparentBlack);
    closeButton.setColour (juce::TextButton::textColourOffId, Palette::hintText);
    closeButton.onClick = [this] { close(); };
    addAndMakeVisible (closeButton);

    setVisible (false);
    setAlpha (0.0f);
}

AssistantDrawer::~AssistantDrawer()
{
    // The job and its landing hold this, so they are called off before the members they use are
    // destroyed.
    worker.cancel();
}

juce::StringArray AssistantDrawer::getChipTexts() const
{
    juce::StringArray texts;
    for (const auto* chip : chips)
        texts.add (chip->getButtonText());
    return texts;
}

AssistantDrawer::ContextMaker AssistantDrawer::currentContext() const
{
    // Covers both an unset getContext and one that returns an empty maker.
    if (auto maker = getContext != nullptr ? getContext() : ContextMaker())
        return maker;

    return [] { return AutoFlow::Context(); };
}

// Every opening starts a fresh conversation with the summary as its first turn. The ticker is made
// on the first opening, which is why close() and postReply() check it for null.
void AssistantDrawer::open()
{
    if (ticker == nullptr)
        ticker = std::make_unique<Motion::Ticker> (*this, [this] (double dt) { return frameStep (dt); });

    openFlag = true;
    setVisible (true);
    toFront (false);

    // Old work is cancelled and its turns forgotten before the summary is queued; otherwise an
    // earlier evaluation could answer into the new conversation.
    worker.cancel();
    pending.clear();
    thread.clear();
    setChips ({});
    pending.push_back ({ true, {} });
    evaluatePending();

    slide.target = 1.0f;
    // Without animations the end state of the slide is set directly, so the card is in place
    // before any frame has run.
    if (! Motion::animationsEnabled.load())
    {
        slide.current = 1.0f;
        setTransform ({});
        setAlpha (1.0f);
        thread.setRevealed (thread.getRevealTotal());
    }
    ticker->start();
}

// When animated, the card stays visible while it slides out and frameStep() hides it at the end.
// Without animations, or before a first opening has made the ticker, it is hidden here.
void AssistantDrawer::close()
{
    openFlag = false;
    slide.target = 0.0f;
    if (! Motion::animationsEnabled.load())
        slide.current = 0.0f;

    if (Motion::animationsEnabled.load() && ticker != nullptr)
        ticker->start();
    else
        setVisible (false);
}

void AssistantDrawer::ask (const juce::String& question)
{
    thread.addQuestion (question);

    // A question that names no topic needs no findings; it waits its turn only behind others.
    if (pending.empty() && Assist::matchTopic (question) < 0)
    {
        const auto reply = Assist::answerFrom (question, {}, 0);
        postReply (reply);
        setChips (reply.suggestions);
        return;
    }

    pending.push_back ({ false, question });
    evaluatePending();
}

// The rules run once for every turn still waiting, on a snapshot of now, and the turns are
// answered in order when the findings land. A newer request replaces one not yet landed, so
// a turn is never answered twice nor dropped.
void AssistantDrawer::evaluatePending()
{
    // Taken again for every request, so turns that were already waiting are answered from the
    // newest snapshot too.
    auto makeContext = currentContext();

    // The process catalogue is edited on this thread; the worker reads a copy.
    auto catalogue = std::make_shared<ChannelCatalogue> (juce::File());
    catalogue->channels = ChannelCatalogue::instance().channels;
    // Shared ownership keeps the copy alive for the job after this function has returned, and
    // const keeps both sides from changing it.
    std::shared_ptr<const ChannelCatalogue> frozen = catalogue;

    if (evaluateInPlace)
    {
        // A job submitted before the switch to in-place work must not land after these replies.
        worker.cancel();
        const auto context = makeContext();
        land (Assist::evaluate (context, *frozen), Assist::measuredCount (context));
        return;
    }

    // The context lives only inside the job, so the measured count is taken there and travels with
    // the findings. The job touches no member; this is used only in the landing.
    worker.submit ([this, makeContext = std::move (makeContext), frozen] (const std::atomic<bool>&)
    {
        const auto context = makeContext();
        auto findings = Assist::evaluate (context, *frozen);
        const auto measured = Assist::measuredCount (context);
        return AnalysisWorker::Landing ([this, findings = std::move (findings), measured] { land (findings, measured); });
    });
}

void AssistantDrawer::land (const std::vector<Assist::Item>& findings, int measured)
{
    // The queue is emptied before any reply is posted, so ask() sees it as free again. The clear()
    // is needed because a moved-from vector has no guaranteed content.
    auto turns = std::move (pending);
    pending.clear();

    juce::StringArray nextChips;
    for (const auto& turn : turns)
    {
        const auto reply = turn.isSummary ? Assist::summaryFrom (findings, measured)
                                          : Assist::answerFrom (turn.question, findings, measured);
        postReply (reply);
        // Each turn overwrites the chips of the one before, so those of the last answer remain.
        nextChips = reply.matched ? Assist::chipsFrom (findings) : reply.suggestions;
    }
    setChips (nextChips);
}

void AssistantDrawer::postReply (const Assist::Reply& reply)
{
    thread.post (reply);
    if (! Motion::animationsEnabled.load())
        thread.setRevealed (thread.getRevealTotal());
    // The typing needs frames, so the ticker is started for each reply.
    if (ticker != nullptr)
        ticker->start();
}

void AssistantDrawer::submitInput()
{
    const auto text = UnicodeText::trim (input.getText());
    if (text.isEmpty())
        return;
    input.clear();
    input.repaint();
    ask (text);
}

void AssistantDrawer::setChips (const juce::StringArray& questions)
{
    chips.clear();
    for (const auto& q : questions)
    {
        auto* chip = chips.add (new juce::TextButton (q));
        chip->setColour (juce::TextButton::buttonColourId, Palette::secondaryFill);
        chip->setColour (juce::TextButton::textColourOffId, Palette::labelText);
        chip->onClick = [this, q] { ask (q); };
        addAndMakeVisible (chip);
    }
    // The number of chip rows decides the viewport's height, and the card's own size has not
    // changed, so the layout must be run by hand.
    resized();
}

bool AssistantDrawer::frameStep (double dt)
{
    const auto moving = slide.advance (dt);
    const auto w = static_cast<float> (getWidth());
    // The extra 8 % carries the card clear of the edge: at a width of 400 it is shifted by 432
    // when closed and by 216 halfway. The alpha reaches 1 at a slide of about 0.83, before the
    // card has come to rest.
    setTransform (juce::AffineTransform::translation (w * (1.0f - slide.current) * 1.08f, 0.0f));
    setAlpha (std::min (1.0f, std::max (0.0f, 1.2f * slide.current)));

    if (! moving && ! openFlag)
    {
        setVisible (false);
        return false;
    }

    // In radians: one turn of the emblem's gradient takes about 3.9 seconds.
    emblemPhase += static_cast<float> (1.6 * dt);

    // The frame that completes the typing follows too: it reveals the last card's pills and button.
    if (thread.getRevealed() < thread.getRevealTotal())
    {
        thread.advanceReveal (dt);
        // Keeps 8 pixels below the newest text: a shown bottom of 500 in a viewport 300 high
        // scrolls to 208. The view is only ever moved down here, while a reply is being typed.
        const auto target = std::max (0, static_cast<int> (std::ceil (thread.shownBottom())) - viewport.getHeight() + 8);
        if (viewport.getViewPositionY() < target)
            viewport.setViewPosition (0, target);
    }

    repaint (0, 0, getWidth(), headerHeight);
    // An open card asks for frames even at rest, because the emblem keeps turning.
    return moving || openFlag;
}

// Works in two passes, since the number of rows must be known before the top row can be placed:
// the rows stand on bottom and grow upwards, 34 apart.
void AssistantDrawer::layoutChips (int bottom)
{
    const auto w = getWidth();
    const auto font = juce::Font (12.5f);
    const auto maxRight = w - 32;

    std::vector<std::vector<std::pair<juce::TextButton*, int>>> rows;
    int x = 0;
    for (auto* chip : chips)
    {
        const auto cw = std::min (static_cast<int> (std::ceil (font.getStringWidthFloat (chip->getButtonText()))) + 24, w - 32);
        // In a card 400 wide the limit is 368: after a chip of 200 the next starts at 206, and one
        // of 180 would end at 386, so it opens a new row. The test for x above 0 keeps an overwide
        // first chip from leaving an empty row.
        if (rows.empty() || (x > 0 && x + cw > maxRight))
        {
            rows.emplace_back();
            x = 0;
        }
        rows.back().emplace_back (chip, cw);
        x += cw + 6;
    }

    const auto top = bottom - static_cast<int> (rows.size()) * 34;
    for (size_t r = 0; r < rows.size(); ++r)
    {
        int cx = 16;
        for (const auto& [chip, cw] : rows[r])
        {
            chip->setBounds (cx, top + static_cast<int> (r) * 34, cw, 28);
            cx += cw + 6;
        }
    }
}

void AssistantDrawer::resized()
{
    const auto w = getWidth();
    auto area = getLocalBounds();
    const auto header = area.removeFromTop (std::min (area.getHeight(), headerHeight));
    const auto closeSide = std::min (w, 44);
    closeButton.setBounds (w - closeSide + 6, 14, closeSide - 12, std::max (0, header.getHeight() - 28));

    area.removeFromBottom (std::min (area.getHeight(), footerHeight));
    const auto inputArea = area.removeFromBottom (std::min (area.getHeight(), inputAreaHeight));
    input.setBounds (16, inputArea.getY(), w - 32, std::min (40, inputArea.getHeight()));

    // The chips are placed first and their rows counted from the distinct tops; this relies on
    // layoutChips() filling row after row in the order of the list.
    layoutChips (area.getBottom());
    int chipRows = 0;
    {
        int lastTop = -1;
        for (const auto* chip : chips)
            if (chip->getY() != lastTop)
            {
                lastTop = chip->getY();
                ++chipRows;
            }
    }
    area.removeFromBottom (std::min (area.getHeight(), chipRows * 34));

    viewport.setBounds (16, area.getY() + 12, w - 32, std::max (0, area.getHeight() - 24));
    // Leaves room for the scroll bar and 4 pixels of air, so the text keeps its width whether or
    // not the bar shows.
    thread.setLayoutWidth (viewport.getWidth() - scrollBarThickness - 4);
}

void AssistantDrawer::paint (juce::Graphics& g)
{
    const auto w = static_cast<float> (getWidth());
    const auto h = static_cast<float> (getHeight());
    g.setColour (Palette::cardFill);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);
    g.setColour (Palette::assistant.withAlpha (static_cast<juce::uint8> (0x59)));
    g.drawRoundedRectangle ({ 0.5f, 0.5f, w - 1.0f, h - 1.0f }, 16.0f, 1.0f);

    if (w - 1.0f > 1.0f)
    {
        g.setColour (Palette::edge);
        g.fillRect (juce::Rectangle<float> (1.0f, 60.0f, w - 2.0f, 1.0f));
    }

    g.setColour (Palette::assistant.withAlpha (static_cast<juce::uint8> (0x40)));
    g.fillEllipse (11.0f, 11.0f, 38.0f, 38.0f);
    // The gradient's ends sit opposite each other on a circle of radius 14 around (30, 30), the
    // rim of the inner disc, and travel round it with the phase.
    const auto c = std::cos (emblemPhase) * 14.0f, s = std::sin (emblemPhase) * 14.0f;
    juce::ColourGradient gradient (Palette::assistant, 30.0f - c, 30.0f - s, Palette::highlight, 30.0f + c, 30.0f + s, false);
    gradient.addColour (0.55, Palette::good.interpolatedWith (Palette::highlight, 0.5f));
    g.setGradientFill (gradient);
    g.fillEllipse (16.0f, 16.0f, 28.0f, 28.0f);

    g.setColour (Palette::brightText);
    g.setFont (juce::Font (15.0f, juce::Font::bold));
    g.drawText (u8 ("튜닝 어시스턴트"), juce::Rectangle<float> (54.0f, 12.0f, 220.0f, 20.0f), juce::Justification::centredLeft, true);
    g.setColour (Palette::hintText);
    g.setFont (juce::Font (11.5f));
    g.drawText (u8 ("내장 튜닝 지식 · 인터넷 없이 동작"), juce::Rectangle<float> (54.0f, 32.0f, 240.0f, 16.0f), juce::Justification::centredLeft, true);
    g.setFont (juce::Font (11.0f));
    g.drawText (u8 ("숫자는 모두 이 차의 측정값입니다 · 비용 없음 · 오프라인"),
                juce::Rectangle<float> (16.0f, h - 30.0f, w - 32.0f, 22.0f), juce::Justification::centredLeft, true);
}
