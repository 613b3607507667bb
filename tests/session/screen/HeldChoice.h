#pragma once

#include "session/FileChoice.h"

#include <gtest/gtest.h>

#include <vector>

namespace sessiontest
{
    // Answers the screens' file dialogs when the test says so, and keeps what was asked.
    struct HeldChoice : FileChoice
    {
        std::vector<FileRequest> requests;
        FileAnswer pending;

        void choose (const FileRequest& request, FileAnswer answer) override
        {
            requests.push_back (request);
            pending = std::move (answer);
        }

        void answer (const juce::File& file)
        {
            ASSERT_TRUE (pending != nullptr) << "no dialog is open";
            auto a = std::move (pending);
            pending = nullptr;
            a (file);
        }
    };
}
