#pragma once

// Whether the device screen, laid out at a size, shows every control whole: none covering another,
// each inside the screen, and the device chooser's own controls inside the chooser, which scrolls
// where the screen is too short for it. Used in process and over JACK (whose chooser has the most
// rows).

#include "setup/DevicePanel.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <typeinfo>
#include <vector>

namespace devicelayout
{
    struct Placed
    {
        juce::String name;
        juce::Rectangle<int> bounds;
    };

    inline juce::String describe (juce::Component& c)
    {
        juce::String text;
        if (auto* label = dynamic_cast<juce::Label*> (&c))
            text = label->getText();
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
            text = box->getText();
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            text = button->getButtonText();

        return juce::String (typeid (c).name()) + " '" + text + "' " + c.getBounds().toString();
    }

    inline bool isControl (juce::Component& c)
    {
        return dynamic_cast<juce::Label*> (&c) != nullptr || dynamic_cast<juce::ComboBox*> (&c) != nullptr
            || dynamic_cast<juce::Button*> (&c) != nullptr || dynamic_cast<juce::ListBox*> (&c) != nullptr
            || dynamic_cast<juce::Viewport*> (&c) != nullptr || c.getNumChildComponents() == 0;
    }

    // The visible controls below `parent`, in its coordinates: a control is taken whole (a combo box
    // with its text, a list with its rows), a mere container is looked into.
    inline void collect (juce::Component& parent, juce::Component& coordinates, std::vector<Placed>& found)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible() || child->getBounds().isEmpty())
                continue;

            if (isControl (*child))
                found.push_back ({ describe (*child), coordinates.getLocalArea (&parent, child->getBounds()) });
            else
                collect (*child, coordinates, found);
        }
    }

    inline ::testing::AssertionResult apartAndInside (const std::vector<Placed>& controls, juce::Rectangle<int> frame)
    {
        auto result = ::testing::AssertionSuccess();
        bool ok = true;

        for (size_t i = 0; i < controls.size(); ++i)
        {
            if (! frame.contains (controls[i].bounds))
            {
                ok = false;
                result << "\n  outside " << frame.toString() << ": " << controls[i].name;
            }

            for (size_t j = i + 1; j < controls.size(); ++j)
                if (controls[i].bounds.intersects (controls[j].bounds))
                {
                    ok = false;
                    result << "\n  overlap: " << controls[i].name << " and " << controls[j].name;
                }
        }

        if (ok)
            return ::testing::AssertionSuccess();

        return ::testing::AssertionFailure() << result.message();
    }

    // The screen at width x height: its own controls (the chooser's viewport one of them) apart and
    // inside it, the viewport clear of the microphone card; the chooser's controls apart and inside
    // the chooser, the chooser no wider than the viewport shows and scrollable when it is taller, and
    // its sample-rate and buffer-size rows among them.
    inline ::testing::AssertionResult isClean (DevicePanel& panel, int width, int height)
    {
        panel.setSize (width, height);

        std::vector<Placed> screen;
        collect (panel, panel, screen);
        if (auto r = apartAndInside (screen, panel.getLocalBounds()); ! r)
            return ::testing::AssertionFailure() << "the screen's controls:" << r.message();

        auto& viewport = panel.deviceViewport;
        if (viewport.getBounds().intersects (panel.getMicCardArea()))
            return ::testing::AssertionFailure() << "the chooser " << viewport.getBounds().toString().toStdString()
                                                 << " reaches into the microphone card " << panel.getMicCardArea().toString().toStdString();

        auto& chooser = *panel.deviceSelector;
        if (chooser.getParentComponent() == nullptr || viewport.getViewedComponent() != &chooser)
            return ::testing::AssertionFailure() << "the chooser is not in its viewport";

        std::vector<Placed> rows;
        collect (chooser, chooser, rows);
        if (auto r = apartAndInside (rows, chooser.getLocalBounds()); ! r)
            return ::testing::AssertionFailure() << "the chooser's controls:" << r.message();

        if (chooser.getWidth() != viewport.getMaximumVisibleWidth())
            return ::testing::AssertionFailure() << "the chooser is " << chooser.getWidth() << " px wide in a viewport showing "
                                                 << viewport.getMaximumVisibleWidth();

        if (chooser.getHeight() > viewport.getMaximumVisibleHeight() && ! viewport.getVerticalScrollBar().isVisible())
            return ::testing::AssertionFailure() << "the chooser is " << chooser.getHeight() << " px high in a viewport showing "
                                                 << viewport.getMaximumVisibleHeight() << ", with no scroll bar";

        int rateAndBufferRows = 0;
        for (const auto& row : rows)
            if (row.name.contains (" Hz'") || row.name.contains (" ms)'"))
                ++rateAndBufferRows;

        if (rateAndBufferRows != 2)
            return ::testing::AssertionFailure() << "expected the sample-rate and buffer-size rows among the chooser's controls:"
                                                 << [&]
                                                    {
                                                        juce::String all;
                                                        for (const auto& row : rows)
                                                            all << "\n  " << row.name;
                                                        return all;
                                                    }();

        return ::testing::AssertionSuccess();
    }
}
