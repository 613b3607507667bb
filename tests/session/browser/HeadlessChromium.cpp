/*
 * Runs Chromium as a child process on a local page and hands back its exit code and output. The
 * DOM dump and the screenshot differ only in the options they pass to one shared launcher. A
 * caller should look at the exit code before using the output or the PNG. The text extraction
 * starts no process and works on a DOM string dumped earlier.
 */
#include "tests/session/browser/HeadlessChromium.h"

#include "tests/rig/jack/SpawnedProcess.h"
#include "tests/support/TestSupport.h"

#include <vector>

namespace
{
    headlesschromium::Run runChromium (const std::vector<std::string>& extraArgs, const juce::File& page)
    {
        // Declared before the run so that the profile folder outlives the browser that writes into
        // it.
        testsupport::TempFolder profile;

        std::vector<std::string> args { "env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY",
                                        "chromium", "--headless", "--no-sandbox", "--hide-scrollbars",
                                        "--disable-gpu", "--force-color-profile=srgb", "--no-first-run",
                                        "--user-data-dir=" + profile.get().getFullPathName().toStdString() };
        args.insert (args.end(), extraArgs.begin(), extraArgs.end());
        // The page goes last, as a file URL, so a name with Hangul or blanks arrives escaped as
        // one argument.
        args.push_back (juce::URL (page).toString (false).toStdString());

        // The limit is only a hang guard: a browser that has not ended by then is killed.
        auto result = rig::SpawnedProcess::run (args, testsupport::hangGuardMs);
        return { result.exitCode, std::move (result.out), std::move (result.err) };
    }
}

namespace headlesschromium
{
    Run dumpDom (const juce::File& page)
    {
        return runChromium ({ "--dump-dom" }, page);
    }

    Run screenshot (const juce::File& page, const juce::File& png, int width, int height)
    {
        return runChromium ({ "--screenshot=" + png.getFullPathName().toStdString(),
                              "--window-size=" + std::to_string (width) + "," + std::to_string (height) },
                            page);
    }

    std::vector<std::string> elementTexts (const std::string& dom, const std::string& tag)
    {
        std::vector<std::string> texts;
        const auto open = "<" + tag;
        const auto close = "</" + tag + ">";

        for (auto at = dom.find (open); at != std::string::npos; at = dom.find (open, at + 1))
        {
            const auto start = dom.find ('>', at) + 1;
            const auto end = dom.find (close, start);

            // An element that is never closed ends the scan; the texts found so far are still
            // returned.
            if (end == std::string::npos)
                break;

            std::string text;
            bool inTag = false;

            // Dropping what lies between angle brackets turns "a <b>b</b>" into "a b". Entities
            // are not decoded, so "&lt;" stays as it stands in the DOM.
            for (auto c : dom.substr (start, end - start))
            {
                if (c == '<') inTag = true;
                else if (c == '>') inTag = false;
                else if (! inTag) text += c;
            }

            texts.push_back (text);
        }

        return texts;
    }
}
