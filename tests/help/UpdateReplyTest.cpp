// The update check's pure parts: version comparison, the reply's analysis, the server address
// from the environment and the language preference.
#include "help/UpdateChecker.h"

#include "core/Utf8.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

namespace
{
    using testsupport::ScopedEnv;

    // Hands the reply over as the check would get it, as bytes with a length; an empty string goes
    // in with length 0.
    UpdateChecker::Info read (const std::string& json, bool korean = true)
    {
        return UpdateChecker::readReply (json.data(), json.size(), korean);
    }

    // Unsets a variable for the lifetime of the object and restores it afterwards.
    class ScopedUnset
    {
    public:
        explicit ScopedUnset (const char* variable) : name (variable)
        {
            // The value is copied before the variable is unset, because the pointer from getenv
            // need not stay valid once the environment changes.
            if (const char* v = std::getenv (variable))
                old = v;
            ::unsetenv (variable);
        }

        ~ScopedUnset()
        {
            // Only a variable that existed is put back, even if its value was empty. One that was
            // not set at the start is left alone.
            if (old.has_value())
                ::setenv (name.c_str(), old->c_str(), 1);
        }

        // A copy would restore the variable a second time, at the end of its own life.
        ScopedUnset (const ScopedUnset&) = delete;
        ScopedUnset& operator= (const ScopedUnset&) = delete;

    private:
        std::string name;
        std::optional<std::string> old;
    };
}

TEST (UpdateCheckerVersions, ComparesDottedNumbersComponentByComponent)
{
    // expected is the sign of a against b: -1 when a is older, 0 when they are equal, 1 when a is
    // newer.
    struct Case { const char* a; const char* b; int expected; };

    const Case cases[] = {
        { "2.0.0", "2.0.0", 0 },
        { "2.0.0", "2.0", 0 },            // a missing component reads 0
        { "2.0.0", "2.0.1", -1 },
        { "2.0.0", "2.1", -1 },
        { "2.0.0", "10.0.0", -1 },        // numbers, not text: "10" > "2"
        { "2.0.0", "1.9.9", 1 },
        { "2.0.0", "2.0.0-beta", 0 },     // "0-beta" reads as its digits
        { "2.0.0", "v3.0.0", 1 },         // a leading letter reads 0
        { "2.0.0", "  2.1.0 \t", -1 },    // blanks trimmed
        { "2.0.0", "", 1 },
        { "", "", 0 },
        { "", "0.0", 0 },
        { "2.0.0", "2.0.0.1", -1 },
        { "2..1", "2.0.1", 0 },           // an empty component reads 0
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.a) + " vs " + c.b);
        EXPECT_EQ (UpdateChecker::compareVersions (c.a, c.b), c.expected);
        // Swapping the sides must turn the sign round exactly: 2.0.0 against 2.0.1 gives -1, so
        // 2.0.1 against 2.0.0 has to give 1. This catches a rule applied to one side only, such as
        // filling in missing components.
        EXPECT_EQ (UpdateChecker::compareVersions (c.b, c.a), -c.expected);
    }
}

TEST (UpdateCheckerReply, OffersOnlyANewerVersionFromAReplyThatSaysOk)
{
    struct Case { std::string json; bool available; };

    // Versions are measured against the program's 2.0.0, by the rules tested above. "2.0" fills up
    // to 2.0.0 and is not newer; "v9.0" reads as 0.0 because of its leading letter, so it counts
    // as older despite the 9.
    const Case cases[] = {
        { R"({"ok": true, "version": "2.1.0"})", true },
        { R"({"ok": true, "version": "10.0.0"})", true },
        { R"({"ok": true, "version": "2.0.1"})", true },
        { R"({"ok": true, "version": "2.0.0"})", false },
        { R"({"ok": true, "version": "2.0"})", false },
        { R"({"ok": true, "version": "1.9.9"})", false },
        { R"({"ok": true, "version": "2.0.0-beta"})", false },
        { R"({"ok": true, "version": "v9.0"})", false },
        { R"({"ok": false, "version": "9.0.0"})", false },
        { R"({"version": "9.0.0"})", false },           // "ok" missing
        { R"({"ok": true, "version": ""})", false },
        { R"({"ok": true})", false },
        { R"({"ok": true, "version": 3})", true },      // a number is taken as its text
        { R"([{"ok": true, "version": "3.0"}])", false },
        { R"("ok")", false },
        { "not json", false },
        { "", false },
        { std::string (R"({"ok": true, "version": "3.0", "pad": ")") + std::string (70000, 'x') + "\"}", false },  // beyond 64 KiB
        { std::string (100000, '['), false },           // the parser guard refuses deep nesting
    };

    for (const auto& c : cases)
    {
        // Two of the replies run to 70000 characters and more, so the trace shows only the start.
        // Starting at 0, substr also accepts the empty reply.
        SCOPED_TRACE (c.json.substr (0, 80));
        const auto info = read (c.json);
        EXPECT_EQ (info.available, c.available);
    }

    // The unquoted 3 must also reach the caller as text, since the version is stored and shown as
    // a string.
    EXPECT_EQ (read (R"({"ok": true, "version": 3})").version, "3");
}

TEST (UpdateCheckerReply, CopiesTheOfferAndPicksThePreferredLanguage)
{
    // The u8 and toStdString round trip gives readReply the Korean as UTF-8 bytes. Of the seven
    // notes, four hold usable text; 7, "text" and the entry with only blanks do not.
    const std::string reply = u8 (R"({"ok": true, "version": "2.1.0", "date": "2026-12-01", "page": "https://example.invalid/dl",
        "title": {"ko": "새 측정 화면", "en": "New screens"},
        "notes": [{"ko": "", "en": " word "}, {"ko": "한국어만"}, 7, {"ko": " 둘 다 ", "en": "both"}, {"ko": "  ", "en": ""}, "text", {"en": "English only"}]})").toStdString();

    const auto korean = read (reply, true);
    EXPECT_TRUE (korean.available);
    EXPECT_EQ (korean.version, "2.1.0");
    EXPECT_EQ (korean.date, "2026-12-01");
    EXPECT_EQ (korean.page, "https://example.invalid/dl");
    EXPECT_EQ (korean.title, u8 ("새 측정 화면"));
    // Empty Korean falls back to the trimmed English; numbers, texts and empty notes are skipped.
    EXPECT_EQ (korean.notes, (juce::StringArray { "word", u8 ("한국어만"), u8 ("둘 다"), "English only" }));

    const auto english = read (reply, false);
    EXPECT_EQ (english.title, "New screens");
    // The fallback works in both directions: the second note has no English, so its Korean text
    // stands in rather than the note being lost. Only the note with both languages differs from
    // the Korean list.
    EXPECT_EQ (english.notes, (juce::StringArray { "word", u8 ("한국어만"), "both", "English only" }));
}

TEST (UpdateCheckerReply, OddShapesOfTitleAndNotesStillOffer)
{
    // title and notes hold what must be left after the odd part is dropped; notes is a count.
    // Version "3" is newer than the program's, so a refused offer could only come from the odd
    // shape.
    struct Case { const char* json; juce::String title; int notes; };

    const Case cases[] = {
        { R"({"ok": true, "version": "3", "title": "plain text"})", "", 0 },   // not an object: empty, still offered
        { R"({"ok": true, "version": "3", "title": {"en": "only English"}})", "", 0 },  // no fallback for the title
        { R"({"ok": true, "version": "3", "title": {"ko": ["x"]}})", "", 0 },
        { R"({"ok": true, "version": "3", "notes": {"ko": "not a list"}})", "", 0 },
        { R"({"ok": true, "version": "3", "notes": [null, [], {"ko": 5}]})", "", 1 },  // a number's text counts
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        const auto info = read (c.json, true);
        // A malformed title or note costs only itself. In the last case null and the empty list
        // are passed over, while {"ko": 5} becomes the text "5", which makes one note.
        EXPECT_TRUE (info.available);
        EXPECT_EQ (info.title, c.title);
        EXPECT_EQ (info.notes.size(), c.notes);
    }
}

TEST (UpdateCheckerServer, TrailingSlashesGoAndAnEmptyValueMeansTheBuiltInServer)
{
    struct Case { const char* value; const char* base; };

    // Emptiness is judged before the slashes are cut. "///" is not empty, so it ends as an empty
    // base and does not turn into the built-in server, as a value that was empty from the start
    // does.
    const Case cases[] = {
        { "https://127.0.0.1:8443", "https://127.0.0.1:8443" },
        { "https://127.0.0.1:8443/", "https://127.0.0.1:8443" },
        { "https://127.0.0.1:8443/updates///", "https://127.0.0.1:8443/updates" },
        { "///", "" },                           // asks for "/version", which fails
        { "", UpdateChecker::builtInServer },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const ScopedEnv env (UpdateChecker::serverVariable, c.value);
        EXPECT_EQ (UpdateChecker::serverBase(), c.base);
    }

    // An absent variable must act like an empty one. The ScopedEnv of each round above has ended
    // by now, so the two do not restore over each other.
    const ScopedUnset unset (UpdateChecker::serverVariable);
    // Written out here, where the table compares with the constant itself, so that changing the
    // built-in address by accident fails a test.
    EXPECT_EQ (UpdateChecker::serverBase(), "https://updates.zel.invalid");
}

TEST (UpdateCheckerLanguage, KoreanFromTheLocaleOrTheFirstDisplayLanguage)
{
    struct Case { const char* language; const char* lcAll; const char* lcMessages; const char* lang; bool korean; };

    // An empty variable is passed over and the next one decides: with LC_ALL and LC_MESSAGES
    // empty, LANG=ko_KR.UTF-8 is enough for Korean, but LC_ALL=en_US.UTF-8 hides it.
    const Case cases[] = {
        { "", "", "", "", false },
        { "", "", "", "ko_KR.UTF-8", true },
        { "", "", "", "C.UTF-8", false },
        { "", "", "", "de_DE.UTF-8", false },
        { "", "", "ko_KR.UTF-8", "en_US.UTF-8", true },      // LC_MESSAGES before LANG
        { "", "en_US.UTF-8", "", "ko_KR.UTF-8", false },     // LC_ALL before both
        { "", "ko_KR", "", "en_US.UTF-8", true },
        { "ko:en", "", "", "en_US.UTF-8", true },            // the display language
        { "en:ko", "", "", "en_US.UTF-8", false },           // only its first entry counts
        { "KO_KR", "", "", "", true },                       // case ignored
        { "en_GB", "", "", "de_DE.UTF-8", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string ("LANGUAGE=") + c.language + " LC_ALL=" + c.lcAll + " LC_MESSAGES=" + c.lcMessages + " LANG=" + c.lang);
        // All four are set in each round, if only to an empty string, so the language settings of
        // the machine running the tests cannot change a result.
        const ScopedEnv language ("LANGUAGE", c.language), lcAll ("LC_ALL", c.lcAll),
                        lcMessages ("LC_MESSAGES", c.lcMessages), lang ("LANG", c.lang);
        EXPECT_EQ (UpdateChecker::preferredLanguage(), c.korean);
        // Asking never moves the process out of the C locale.
        EXPECT_STREQ (std::setlocale (LC_ALL, nullptr), "C");
    }
}
