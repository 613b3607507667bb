#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the session screen asks of a file dialog, so a test can answer it with a file or a cancel
// instead of a window: the request, and an answer that may come at any later time on the message
// thread (an empty File is a cancel).
struct FileRequest
{
    bool save = true;            // a save dialog (warns before overwriting), else an open dialog
    juce::String title;
    juce::String pattern;        // "*.pdf"
    juce::File start;            // the file or folder the dialog starts on
};

using FileAnswer = std::function<void (const juce::File& chosen)>;

class FileChoice
{
public:
    virtual ~FileChoice() = default;
    virtual void choose (const FileRequest& request, FileAnswer answer) = 0;
};
