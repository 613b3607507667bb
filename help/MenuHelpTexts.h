#pragma once

// The help texts as UTF-8 literals, one row per screen, ended by a row whose id is null.
struct MenuHelpRow
{
    const char* id;
    const char* title;
    const char* text;
};

const MenuHelpRow* menuHelpRows();
