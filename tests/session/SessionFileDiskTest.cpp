/*
 * Checks what a session save does when the disk refuses it. The test describes the session file as
 * a document for the shared refusal checks: how to save it, the bytes and messages to expect, and
 * how to tell that a file reads back.
 */
#include "session/file/SessionFile.h"

#include "core/Utf8.h"
#include "tests/session/RefusedSave.h"

#include <gtest/gtest.h>

namespace
{
    // Small enough to reach the disk only when the stream's 16384-byte buffer is flushed.
    Session::Data recordOfAboutFourteenKilobytes()
    {
        Session::Data d;
        d.title = u8 ("새 세션");
        Session::Measurement m;
        m.id = "fl_tw";
        // 2500 floats are 10000 bytes, which base64 turns into 13336 characters; the few other
        // members keep the file below the buffer size.
        m.magDb.assign (2500, -3.25f);
        d.channels.push_back (m);
        return d;
    }

    refusedsave::Document sessionFile()
    {
        juce::MemoryOutputStream text;
        Session::write (recordOfAboutFourteenKilobytes(), text, juce::Time::getCurrentTime());

        refusedsave::Document doc;
        doc.fileName = "session.zel";
        doc.save = [] (const juce::File& target, juce::String& error) { return Session::save (recordOfAboutFourteenKilobytes(), target, error); };
        doc.newBytes = text.toString().toStdString();
        doc.refusal = u8 ("파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요.");
        doc.fullDiskRefusal = u8 ("디스크 공간이 부족해 파일을 저장할 수 없습니다. 공간을 비우거나 다른 위치에 저장하세요.");
        // Returns an empty string on success and the complaint otherwise.
        doc.readsBack = [] (const juce::File& target) -> std::string
        {
            Session::Data back;
            juce::String error;

            if (Session::load (back, target, error) && back.channels.size() == 1 && back.channels[0].magDb.size() == 2500)
                return {};

            return "not the record saved";
        };
        return doc;
    }
}

TEST (SessionFileDisk, ARefusedSaveLeavesTheOldFileAndNoTemporaryFile)
{
    // The function itself is passed, not a document made by it.
    if (refusedsave::expectBothRefusals (sessionFile) == refusedsave::Outcome::noNamespace)
        GTEST_SKIP() << "no user namespace for a normal user on this system; root runs this test";
}
