#pragma once

#include "shell/PanelShot.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

// The built-in manual, the screen "manual": a table of contents on the left and the chosen chapter on
// the right. Chapters are typed blocks (titles, headings, paragraphs, steps, note and example boxes,
// explanatory figures and live pictures of the program's own screens with numbered marks on their
// buttons). Pictures come from the owner through capturePanel, once per screen key, when a chapter
// that shows them is first displayed. Message thread only; nothing runs in the background.
class ManualPanel : public juce::Component
{
public:
    enum BlockKind : int
    {
        Title = 0,
        Heading = 1,
        Paragraph = 2,
        Steps = 3,
        Note = 4,
        Example = 5,
        Shot = 6,
        Figure = 7
    };

    // A button on a pictured screen (its exact text) and what it does.
    struct Callout
    {
        juce::String label;
        juce::String text;
    };

    struct Block
    {
        BlockKind kind = Paragraph;
        juce::String text;            // Title, Heading, Paragraph, Note, Example
        juce::StringArray items;      // Steps
        juce::String key;             // Shot: the screen pictured
        std::vector<Callout> callouts; // Shot
        int figure = 0;               // Figure: the figure kind
    };

    struct Chapter
    {
        juce::String title; // as the table of contents shows it
        std::vector<Block> blocks;
    };

    using PanelShot = ::PanelShot;

    ManualPanel();
    ~ManualPanel() override;

    // A picture of another screen at a size, with the bounds of the buttons of the given texts. Set by
    // the owner once; without it every picture shows a message instead.
    std::function<PanelShot (const juce::String& key, int width, int height, const juce::StringArray& labels)> capturePanel;

    // Shows a chapter; an index outside the list is ignored.
    void selectChapter (int index);

    // Lays the current chapter out at a content width and returns its height; draws it when g is set.
    int renderChapter (juce::Graphics* g, int width);

    // Captures the pictures a chapter needs that are not cached yet.
    void prepareShots (const Chapter& chapter);

    // A help body turned into blocks: one heading per section label, paragraphs, numbered steps and a
    // note box for every paragraph of a "[팁]" section.
    static std::vector<Block> parseHelpText (const char* text);

    // The buttons a screen's chapter explains, and the screen's worked example ("" for none).
    static std::vector<Callout> menuControls (const juce::String& key);
    static juce::String menuExample (const juce::String& key);

    // Block factories, one per kind.
    static Block title (const juce::String& text);
    static Block heading (const juce::String& text);
    static Block paragraph (const juce::String& text);
    static Block steps (const juce::StringArray& items);
    static Block note (const juce::String& text);
    static Block example (const juce::String& text);
    static Block shot (const juce::String& key, std::vector<Callout> callouts);
    static Block figureBlock (int kind);

    const std::vector<Chapter>& getChapters() const noexcept { return chapters; }
    int getCurrentChapter() const noexcept { return currentChapter; }
    const std::map<juce::String, PanelShot>& getShots() const noexcept { return shots; }
    juce::TextButton& getTocButton (int index) { return *tocButtons[index]; }
    juce::Viewport& getContentViewport() noexcept { return contentViewport; }
    juce::Component& getContent() noexcept { return content; }

    // The message a picture area shows when there is no picture.
    static juce::String noPictureMessage();

    // Sizes used by the layout.
    static constexpr int shotWidth = 1230;
    static constexpr int shotHeight = 780;
    static constexpr int tocWidth = 258;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    class Content : public juce::Component
    {
    public:
        explicit Content (ManualPanel& panel) : owner (panel) {}
        void paint (juce::Graphics& g) override { owner.renderChapter (&g, getWidth()); }

    private:
        ManualPanel& owner;
    };

    void buildChapters();
    void sizeContent();

    std::vector<Chapter> chapters;
    int currentChapter = 0;
    std::map<juce::String, PanelShot> shots;
    bool shotsPrepared = false;

    juce::OwnedArray<juce::TextButton> tocButtons;
    juce::Component tocList;
    juce::Viewport tocViewport;
    juce::Viewport contentViewport;
    Content content { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ManualPanel)
};
