/*
 * Joins names onto the configuration home and fills in property-file options; file() goes through
 * get(), so both resolve to one folder.
 */
#include "core/SettingsFolder.h"

#include "core/UserFolders.h"

juce::File SettingsFolder::get()
{
    return UserFolders::configHome().getChildFile ("ZEL");
}

juce::File SettingsFolder::file (const juce::String& name)
{
    return get().getChildFile (name);
}

juce::PropertiesFile::Options SettingsFolder::propertiesOptions (const juce::String& name)
{
    juce::PropertiesFile::Options options;
    options.applicationName = name;
    options.filenameSuffix = ".settings";
    // Used only when JUCE derives the path from these options; a PropertiesFile given an explicit
    // file ignores it.
    options.folderName = "ZEL";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    // Each further change restarts the countdown, so a burst of changes ends in one write.
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
