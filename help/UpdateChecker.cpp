#include "help/UpdateChecker.h"

#include "core/SettingsFolder.h"

#include <cstdlib>

namespace
{
    juce::String environment (const char* name)
    {
        const char* value = std::getenv (name);
        return value != nullptr ? juce::String::fromUTF8 (value) : juce::String();
    }

    // "ko_KR.UTF-8" and "ko" are Korean; the language is what precedes the territory, codeset and
    // modifier.
    bool isKorean (const juce::String& localeName)
    {
        return localeName.upToFirstOccurrenceOf ("_", false, false)
                         .upToFirstOccurrenceOf (".", false, false)
                         .upToFirstOccurrenceOf ("@", false, false)
                         .startsWithIgnoreCase ("ko");
    }
}

UpdateChecker::UpdateChecker()
    : UpdateChecker (defaultSettingsFile())
{
}

UpdateChecker::UpdateChecker (const juce::File& file)
    : UpdateChecker (file, Waits())
{
}

UpdateChecker::UpdateChecker (const juce::File& file, Waits w)
    : settingsFile (std::make_unique<juce::PropertiesFile> (file, SettingsFolder::propertiesOptions ("ZEL Updates"))),
      waits (w)
{
}

UpdateChecker::~UpdateChecker()
{
    // A request in flight ends at once instead of waiting out its connection time-out, so the wait
    // below is a bound that is never reached, and the pool never has to kill a thread inside libcurl.
    liveness->end();

    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (waits.shutdownMs);

    while (! pool.removeAllJobs (true, 20) && juce::Time::getMillisecondCounter() < deadline)
        liveness->wake();

    if (settingsFile != nullptr)
        settingsFile->saveIfNeeded();
}

juce::File UpdateChecker::defaultSettingsFile()
{
    return SettingsFolder::file ("ZEL Updates.settings");
}

void UpdateChecker::checkInBackground (std::function<void (Info)> handler)
{
    if (handler == nullptr)
        return;

    // Decided here, on the message thread: the job needs nothing of the checker but the flag.
    const bool korean = preferredLanguage();
    const auto skipped = skippedVersion();

    pool.addJob ([flag = liveness, handler = std::move (handler), korean, skipped, connectionMs = waits.connectionMs]
    {
        auto info = fetch (korean, *flag, connectionMs);

        if (! flag->isAlive())
            return;

        // Compared byte for byte.
        if (info.available && skipped.isNotEmpty() && skipped == info.version)
            info.available = false;

        juce::MessageManager::callAsync ([flag, handler, info]
        {
            if (flag->isAlive())
                handler (info);
        });
    });
}

void UpdateChecker::skipVersion (const juce::String& version)
{
    if (settingsFile == nullptr || version.isEmpty())
        return;

    settingsFile->setValue (skipKey, version);
    settingsFile->saveIfNeeded();
}

juce::String UpdateChecker::skippedVersion() const
{
    return settingsFile != nullptr ? settingsFile->getValue (skipKey) : juce::String();
}

bool UpdateChecker::preferredLanguage()
{
    // JUCE's SystemStats::getUserLanguage would answer this through setlocale (LC_ALL, ""), and
    // leave the whole process in the user's locale afterwards: printf-style formatting would then
    // write decimal commas. The environment says the same without touching the locale.
    juce::String locale;

    for (const char* name : { "LC_ALL", "LC_MESSAGES", "LANG" })
        if ((locale = environment (name)).isNotEmpty())
            break;

    const auto display = environment ("LANGUAGE").upToFirstOccurrenceOf (":", false, false);
    return isKorean (locale) || isKorean (display);
}

juce::String UpdateChecker::serverBase()
{
    auto base = environment (serverVariable);

    if (base.isEmpty())
        return builtInServer;

    while (base.endsWithChar ('/'))
        base = base.dropLastCharacters (1);

    return base;
}
