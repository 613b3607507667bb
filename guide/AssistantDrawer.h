#pragma once

#include "core/AnalysisWorker.h"
#include "guide/assist/AssistQuestions.h"
#include "shell/Motion.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The tuning assistant as a card that slides in from the right edge of the main window: a summary of
// this car's findings typed out on opening, questions typed or tapped on chips, each answer's cards
// with the button that opens the screen where the problem is fixed. It analyses nothing itself: the
// snapshot's sources are taken by getContext on the message thread, the snapshot is made and the
// rules run on the drawer's own worker (they take several frames on a full car), and the replies are
// composed when the findings land.
class AssistantDrawer : public juce::Component
{
public:
    // A screen key to show; "auto" resumes AUTO mode.
    std::function<void (const juce::String&)> onNavigate;
    // Makes the snapshot the rules read; it runs on the drawer's worker, so it may read only what
    // it holds (AutoFlow::sourcesOf, taken on the message thread, say).
    using ContextMaker = std::function<AutoFlow::Context()>;
    // Called on the message thread for every opening and question: what the snapshot is made of,
    // taken now, and how to make it. Without it the assistant works on an empty snapshot.
    std::function<ContextMaker()> getContext;

    // The conversation: the user's questions as bubbles, the assistant's replies as text and cards,
    // the last reply typed out. Laid out only when a message is added or the width changes.
    class Thread : public juce::Component
    {
    public:
        std::function<void (const juce::String&)> onAction;

        struct Block
        {
            enum Kind { userBubble, replyText, title, detail, pills, action };
            Kind kind = replyText;
            juce::String text;
            std::vector<Assist::EvidenceLine> evidence;
            std::vector<juce::Rectangle<float>> pillRects;
            juce::Rectangle<float> bounds;
            juce::String screenKey;
            int message = 0;
            int revealStart = 0;
            int length = 0;
            bool accent = false;
            juce::TextButton* button = nullptr;
            std::shared_ptr<juce::TextLayout> layout;   // the whole text, made by the layout
        };

        Thread();

        void addQuestion (const juce::String& question);
        void post (const Assist::Reply& reply);
        void clear();

        void setLayoutWidth (int width);
        int getLayoutWidth() const noexcept { return layoutWidth; }

        // The typing of the last reply: how far it has got, and where it ends.
        int getRevealed() const noexcept { return revealed; }
        int getRevealTotal() const noexcept { return revealTotal; }
        void setRevealed (int count);

        // Adds 240 characters a second (at least one) to the typing; false once it is complete.
        bool advanceReveal (double dt);

        // The bottom of what is shown so far, for the viewport to follow.
        float shownBottom() const;

        void updateActionButtons();

        const std::vector<Block>& getBlocks() const noexcept { return blocks; }
        int getNumMessages() const noexcept { return static_cast<int> (messages.size()); }

        void paint (juce::Graphics& g) override;

    private:
        struct Message
        {
            bool fromUser = false;
            juce::String question;
            Assist::Reply reply;
        };

        std::vector<Message> messages;
        std::vector<Block> blocks;
        juce::OwnedArray<juce::TextButton> actionButtons;
        int layoutWidth = 300;
        int revealed = 0;
        int revealTotal = 0;

        void relayout();
        bool isOfRevealingMessage (const Block& block) const;
        int visibleLength (const Block& block) const;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Thread)
    };

    AssistantDrawer();
    ~AssistantDrawer() override;

    void open();
    void close();
    void ask (const juce::String& question);

    bool isOpen() const noexcept { return openFlag; }
    float getSlide() const noexcept { return slide.current; }

    // The rules are running for a question or the opening summary; its reply is not posted yet.
    bool isThinking() const noexcept { return worker.isBusy(); }

    // Runs the rules on the message thread and posts every reply at once: for the capture, which
    // pictures the drawer in the same call that opens it and has no frames to keep smooth.
    void setEvaluateInPlace (bool inPlace) noexcept { evaluateInPlace = inPlace; }

    // For the tests and the benchmark: the parts an installer sees and the frame driver.
    Thread& getThread() noexcept { return thread; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::TextEditor& getInput() noexcept { return input; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::StringArray getChipTexts() const;
    juce::TextButton* getChip (int index) const { return chips[index]; }
    Motion::Ticker* getTicker() const noexcept { return ticker.get(); }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // A turn waiting for the findings: the summary, or a question.
    struct Pending
    {
        bool isSummary = false;
        juce::String question;
    };

    Thread thread;
    juce::Viewport viewport;
    juce::TextEditor input;
    juce::TextButton closeButton { juce::String::fromUTF8 ("×") };
    juce::OwnedArray<juce::TextButton> chips;
    Motion::Value slide { 0.0f, 0.0f, 0.11f };
    float emblemPhase = 0.0f;
    bool openFlag = false;
    bool evaluateInPlace = false;
    std::unique_ptr<Motion::Ticker> ticker;

    std::vector<Pending> pending;
    AnalysisWorker worker;

    void setChips (const juce::StringArray& questions);
    void postReply (const Assist::Reply& reply);
    ContextMaker currentContext() const;
    void submitInput();
    void evaluatePending();
    void land (const std::vector<Assist::Item>& findings, int measured);
    bool frameStep (double dt);
    void layoutChips (int bottom);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AssistantDrawer)
};
