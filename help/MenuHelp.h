#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// One screen's help: the screen key, the heading and the body. The body is plain text with "\n"
// between lines and an empty line between sections; each section starts with its label in square
// brackets ("[개요]", "[측정법]", "[팁]", ...), usually on a line of its own, and numbered lines
// ("1) ...") for the steps. The info panel shows it unchanged; the manual turns it into blocks.
struct MenuHelpEntry
{
    juce::String id;    // the screen key, compared byte for byte
    juce::String title;
    juce::String text;
};

// Every screen's help, in a fixed order; built on the first call and kept until the program ends.
const std::vector<MenuHelpEntry>& menuHelpTable();

// The first entry whose key equals `id` exactly (case-sensitive), or null.
const MenuHelpEntry* findMenuHelp (const juce::String& id);
