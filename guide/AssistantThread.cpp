/*
 * Keeps the conversation as messages and derives from them a flat list of positioned blocks, which
 * painting, typing and scrolling all read. relayout() rebuilds that list whenever a message or the
 * width changes, and recreates the action buttons with it. The typing is one counter, revealed,
 * measured in characters of the last reply; each block knows the count at which it begins. Earlier
 * messages, and any reply followed by a question, are shown whole. The owner drives the typing
 * through advanceReveal() and follows it with shownBottom().
 */
#include "guide/AssistantDrawer.h"

#include "shell/Palette.h"

#include <cmath>

namespace
{
    // An alert among the evidence pills, and the text of an action button at rest: the thread's own.
    const juce::Colour alertColour { 0xffff5c6c };
    const juce::Colour actionText { 0xffb7a2ff };

    juce::Font plain (float height) { return juce::Font (height); }
    juce::Font bold (float height) { return juce::Font (height, juce::Font::bold); }

    juce::TextLayout layoutOf (const juce::String& text, const juce::Font& font, juce::Colour colour, float width)
    {
        juce::AttributedString s;
        s.setJustification (juce::Justification::topLeft);
        s.setWordWrap (juce::AttributedString::byWord);
        s.append (text, font, colour);
        juce::TextLayout layout;
        // The lower limit keeps a very narrow card from asking for a layout of zero or negative
        // width.
        layout.createLayout (s, std::max (10.0f, width));
        return layout;
    }

    juce::Font fontOf (AssistantDrawer::Thread::Block::Kind kind)
    {
        using Block = AssistantDrawer::Thread::Block;
        switch (kind)
        {
            case Block::replyText: return plain (14.5f);
            case Block::title:     return bold (14.0f);
            case Block::detail:    return plain (13.5f);
            // These kinds do not take their font from here: the bubble and the pills set their
            // own, and the action is a button.
            case Block::userBubble:
            case Block::pills:
            case Block::action:    break;
        }
        return plain (13.5f);
    }

    juce::Colour colourOf (AssistantDrawer::Thread::Block::Kind kind)
    {
        return kind == AssistantDrawer::Thread::Block::detail ? Palette::labelText : Palette::brightText;
    }

    // More than any reply holds: everything is shown at once.
    constexpr int revealAll = 1 << 30;
}

AssistantDrawer::Thread::Thread()
{
    // The conversation takes the mouse itself: a wheel over it reaches the viewport around it
    // (JUCE passes an unused wheel on to the parent), where a thread that let the mouse through
    // would leave it to the drawer, which does not scroll.
    setInterceptsMouseClicks (true, true);
}

void AssistantDrawer::Thread::addQuestion (const juce::String& question)
{
    Message m;
    m.fromUser = true;
    m.question = question;
    messages.push_back (std::move (m));
    // With a question last there is nothing to type, so a reply still being typed is shown in full
    // from here on.
    revealed = 0;
    relayout();
}

void AssistantDrawer::Thread::post (const Assist::Reply& reply)
{
    Message m;
    m.reply = reply;
    messages.push_back (std::move (m));
    // relayout() cuts revealAll down to the real total, which is not known until the blocks exist.
    revealed = Motion::animationsEnabled.load() ? 0 : revealAll;
    relayout();
}

void AssistantDrawer::Thread::clear()
{
    messages.clear();
    revealed = 0;
    relayout();
}

void AssistantDrawer::Thread::setLayoutWidth (int width)
{
    if (width == layoutWidth)
        return;
    layoutWidth = width;
    // The typing position survives this: the counts are in characters, which do not depend on
    // where the lines break.
    relayout();
}

void AssistantDrawer::Thread::setRevealed (int count)
{
    // Buttons are child components that paint() does not draw, so each change of the count must
    // also update their visibility.
    revealed = juce::jlimit (0, std::max (0, revealTotal), count);
    updateActionButtons();
    repaint();
}

bool AssistantDrawer::Thread::advanceReveal (double dt)
{
    if (revealed >= revealTotal)
        return false;
    // A frame of 1/60 second adds 4 characters, so a reply of 100 characters takes 25 frames. The
    // minimum of 1 keeps very short frames from rounding to no progress.
    const auto step = std::max (1, static_cast<int> (std::lround (240.0 * dt)));
    revealed = std::min (revealTotal, revealed + step);
    updateActionButtons();
    repaint();
    return revealed < revealTotal;
}

// True for blocks of the last message if it is a reply. Those are the blocks whose display depends
// on revealed.
bool AssistantDrawer::Thread::isOfRevealingMessage (const Block& block) const
{
    return ! messages.empty() && block.message == static_cast<int> (messages.size()) - 1 && ! messages.back().fromUser;
}

int AssistantDrawer::Thread::visibleLength (const Block& block) const
{
    if (! isOfRevealingMessage (block))
        return block.length;
    // With a text of 40 characters and a title of 10 after it, a count of 45 shows the whole text
    // and 45 - 40 = 5 characters of the title; a block that starts at 50 gets 0.
    return juce::jlimit (0, block.length, revealed - block.revealStart);
}

float AssistantDrawer::Thread::shownBottom() const
{
    float bottom = 0.0f;
    // A block counts with its full height as soon as its turn comes, so the viewport makes room
    // for a paragraph at once rather than line by line.
    for (const auto& b : blocks)
        if (! isOfRevealingMessage (b) || revealed >= b.revealStart)
            bottom = std::max (bottom, b.bounds.getBottom());
    return bottom;
}

void AssistantDrawer::Thread::updateActionButtons()
{
    for (const auto& b : blocks)
        if (b.button != nullptr)
            b.button->setVisible (! isOfRevealingMessage (b) || revealed >= revealTotal || revealed >= b.revealStart);
}

// Runs down the messages with y as the pen, stacking blocks and counting characters per message.
// The blocks go before the buttons because they hold plain pointers to them.
void AssistantDrawer::Thread::relayout()
{
    blocks.clear();
    actionButtons.clear();

    const auto w = static_cast<float> (std::max (120, layoutWidth));
    float y = 4.0f;

    for (size_t index = 0; index < messages.size(); ++index)
    {
        const auto& message = messages[index];
        const auto messageIndex = static_cast<int> (index);
        int charCount = 0;

        // Advances y and charCount by reference, so the order of the calls sets both the place on
        // the card and the order of typing. An indent x narrows the text by the same amount,
        // keeping its right edge at w.
        const auto addText = [&] (Block::Kind kind, const juce::String& text, float x, bool accent)
        {
            Block b;
            b.kind = kind;
            b.text = text;
            b.message = messageIndex;
            b.accent = accent;
            b.layout = std::make_shared<juce::TextLayout> (layoutOf (text, fontOf (kind), colourOf (kind), w - x));
            b.bounds = { x, y, w - x, b.layout->getHeight() };
            b.revealStart = charCount;
            b.length = text.length();
            charCount += b.length;
            y += b.bounds.getHeight();
            blocks.push_back (std::move (b));
        };

        if (message.fromUser)
        {
            const auto font = plain (13.5f);
            // The 26 is the 12 of padding on either side plus 2 to spare, so a question that fits
            // on one line is not wrapped by rounding. Longer ones wrap at 85 % of the width.
            const auto bw = std::min (font.getStringWidthFloat (message.question) + 26.0f, 0.85f * w);
            Block b;
            b.kind = Block::userBubble;
            b.text = message.question;
            b.message = messageIndex;
            b.layout = std::make_shared<juce::TextLayout> (layoutOf (message.question, font, Palette::brightText, bw - 24.0f));
            const auto t = b.layout->getHeight();
            // The 14 added to the text height is the 7 above and below it that paint() takes off
            // again.
            b.bounds = { w - bw, y, bw, t + 14.0f };
            blocks.push_back (std::move (b));
            y += t + 14.0f + 14.0f;
            continue;
        }

        addText (Block::replyText, message.reply.text, 0.0f, false);
        y += 12.0f;

        for (const auto& item : message.reply.items)
        {
            addText (Block::title, item.title, 12.0f, true);
            y += 3.0f;
            addText (Block::detail, item.detail, 12.0f, true);

            if (! item.evidence.empty())
            {
                y += 7.0f;
                Block b;
                b.kind = Block::pills;
                b.evidence = item.evidence;
                b.message = messageIndex;
                b.accent = true;
                // Pills have no characters of their own. They start at the count reached so far,
                // so they appear together when the detail above them is complete.
                b.revealStart = charCount;
                const auto font = plain (11.5f);
                float x = 12.0f, rowY = y, bottom = y;
                for (const auto& line : item.evidence)
                {
                    const auto pw = std::min (font.getStringWidthFloat (line.text) + 16.0f, w - 12.0f);
                    // At a width of 358, pills of 150, 150 and 100 start at 12, 168 and 324; the
                    // third would end at 424, so it moves to the next row, 25 lower. A pill at the
                    // start of a row is not moved, since a new row would give it no more space.
                    if (x > 12.0f && x + pw > w)
                    {
                        x = 12.0f;
                        rowY += 25.0f;
                    }
                    // One rectangle for each evidence line, in the same order; paint() pairs them
                    // by index.
                    b.pillRects.emplace_back (x, rowY, pw, 20.0f);
                    bottom = rowY + 20.0f;
                    x += pw + 6.0f;
                }
                b.bounds = { 12.0f, y, w - 12.0f, bottom - y };
                y = bottom;
                blocks.push_back (std::move (b));
            }

            // A button needs both a label and a screen to open; an item with only one of them gets
            // none.
            if (item.actionLabel.isNotEmpty() && item.actionScreen.isNotEmpty())
            {
                y += 8.0f;
                const auto labelWidth = bold (12.5f).getStringWidthFloat (item.actionLabel);
                const auto bw = std::min (std::ceil (labelWidth) + 28.0f, w - 12.0f);
                auto* button = actionButtons.add (new juce::TextButton (item.actionLabel));
                button->setColour (juce::TextButton::buttonColourId, Palette::assistant.withAlpha (static_cast<juce::uint8> (0x38)));
                button->setColour (juce::TextButton::buttonOnColourId, Palette::assistant.withAlpha (static_cast<juce::uint8> (0x59)));
                button->setColour (juce::TextButton::textColourOffId, actionText);
                button->setColour (juce::TextButton::textColourOnId, juce::Colours::white);
                // Copied, so that the click does not depend on the message list, which may move
                // its contents when it grows.
                const auto key = item.actionScreen;
                button->onClick = [this, key]
                {
                    if (onAction != nullptr)
                        onAction (key);
                };
                button->setBounds (12, juce::roundToInt (y), juce::roundToInt (bw), 30);
                addAndMakeVisible (button);

                Block b;
                b.kind = Block::action;
                b.screenKey = key;
                b.message = messageIndex;
                b.accent = true;
                // Like the pills, the button waits for the text before it and takes nothing from
                // the count: after 100 characters it starts at 100, and so does the next item's
                // title.
                b.revealStart = charCount;
                b.button = button;
                b.bounds = { 12.0f, y, bw, 30.0f };
                blocks.push_back (std::move (b));
                y += 30.0f;
            }
            y += 16.0f;
        }
        y += 6.0f;
    }

    // The total is the end of the last text block. It stays 0 when a question is last or the
    // conversation is empty, which makes advanceReveal() report completion.
    revealTotal = 0;
    if (! messages.empty() && ! messages.back().fromUser)
        for (const auto& b : blocks)
            if (isOfRevealingMessage (b))
                revealTotal = std::max (revealTotal, b.revealStart + b.length);
    if (! Motion::animationsEnabled.load())
        revealed = revealTotal;
    // A count beyond the total would let the typing of a later, longer layout start part way
    // through.
    revealed = std::min (revealed, revealTotal);

    // The height is what gives the viewport its scroll range, so it must follow each change of the
    // blocks.
    setSize (layoutWidth, static_cast<int> (std::ceil (y)) + 8);
    updateActionButtons();
    repaint();
}

void AssistantDrawer::Thread::paint (juce::Graphics& g)
{
    const auto clip = g.getClipBounds().toFloat();
    for (const auto& b : blocks)
    {
        const auto visible = visibleLength (b);
        // Only pills and actions are skipped here, as they have no length to cut; text blocks are
        // cut by their visible length further down.
        if (b.length == 0 && isOfRevealingMessage (b) && revealed < b.revealStart)
            continue;
        // The margin of 4 matches the accent bar, which reaches 2 above its block and 4 below it.
        if (! clip.intersects (b.bounds.expanded (0.0f, 4.0f)))
            continue;

        if (b.accent)
        {
            g.setColour (Palette::assistant.withAlpha (static_cast<juce::uint8> (0x8c)));
            // Title and detail lie 3 apart, so their bars overlap and read as one line down the
            // card's side.
            g.fillRect (juce::Rectangle<float> (0.0f, b.bounds.getY() - 2.0f, 2.0f, b.bounds.getHeight() + 6.0f));
        }

        switch (b.kind)
        {
            case Block::userBubble:
            {
                g.setColour (Palette::trackFill);
                g.fillRoundedRectangle (b.bounds, 12.0f);
                g.setColour (Palette::outline);
                g.drawRoundedRectangle (b.bounds.reduced (0.5f), 12.0f, 1.0f);
                b.layout->draw (g, b.bounds.reduced (12.0f, 7.0f).withHeight (b.layout->getHeight()));
                break;
            }
            case Block::replyText:
            case Block::title:
            case Block::detail:
            {
                // A complete text uses the stored layout. A partial one is laid out anew from its
                // first characters at the same width, so finished lines break where the full text
                // breaks them.
                if (visible >= b.length)
                    b.layout->draw (g, b.bounds);
                else if (visible > 0)
                    layoutOf (b.text.substring (0, visible), fontOf (b.kind), colourOf (b.kind), b.bounds.getWidth())
                        .draw (g, b.bounds);
                break;
            }
            case Block::pills:
            {
                g.setFont (plain (11.5f));
                for (size_t i = 0; i < b.evidence.size() && i < b.pillRects.size(); ++i)
                {
                    const auto colour = b.evidence[i].alert ? alertColour : Palette::highlight;
                    const auto& r = b.pillRects[i];
                    g.setColour (colour.withAlpha ((juce::uint8) 0x1f));
                    g.fillRoundedRectangle (r, 10.0f);
                    g.setColour (colour.withAlpha ((juce::uint8) 0x59));
                    g.drawRoundedRectangle (r.reduced (0.5f), 10.0f, 1.0f);
                    g.setColour (colour);
                    g.drawText (b.evidence[i].text, r, juce::Justification::centred, false);
                }
                break;
            }
            // Nothing to draw: the button is a child component and paints itself.
            case Block::action:
                break;
        }
    }
}
