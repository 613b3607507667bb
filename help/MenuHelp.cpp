#include "help/MenuHelp.h"

#include "help/MenuHelpTexts.h"

const std::vector<MenuHelpEntry>& menuHelpTable()
{
    // Built once, on first use; function-local statics are initialised thread-safely.
    static const std::vector<MenuHelpEntry> table = []
    {
        std::vector<MenuHelpEntry> rows;

        for (const auto* row = menuHelpRows(); row->id != nullptr; ++row)
            rows.push_back ({ juce::String::fromUTF8 (row->id), juce::String::fromUTF8 (row->title),
                              juce::String::fromUTF8 (row->text) });

        return rows;
    }();

    return table;
}

const MenuHelpEntry* findMenuHelp (const juce::String& id)
{
    for (const auto& entry : menuHelpTable())
        if (entry.id == id) // juce::String equality compares the UTF-8 bytes, case included
            return &entry;

    return nullptr;
}
