/*
 * Saves a session record as JSON and reads it back. A save runs inside DocumentFile::replaceFile,
 * where write walks the record and feeds a JsonWriter, which hands its text to the stream in
 * pieces, through a CountingStream when progress is wanted. A load fills a TextBuffer piece by
 * piece; parseText then checks the encoding, parses, checks the format number and decodes the
 * curves before readInto replaces the caller's record. A bad single member falls back to a
 * default, while a bad text or format refuses the whole file. Curves travel as base64 strings of
 * their float bytes, and other lists as plain JSON arrays.
 */
#include "session/file/SessionFile.h"

#include "core/ChannelCatalogueFile.h"
#include "core/DocumentFile.h"
#include "core/ParallelTasks.h"
#include "core/Utf8.h"
#include "session/file/SessionJson.h"
#include "session/file/TextDocument.h"

#include <array>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

namespace
{
    // Raising this number needs the format check in parseText widened as well, or the program
    // refuses the files it has just written.
    constexpr int formatWritten = 2;

    //==============================================================================================
    // Writing: the framework's multi-line JSON layout (two spaces per level, ": " after a key, one
    // array element per line, an empty array as "[]", an empty object with its closing brace on the
    // next line) with CR LF line ends, built here so strings stay raw UTF-8 and the curves go to
    // the stream in pieces instead of one text of the whole file.
    class JsonWriter
    {
    public:
        // The extra 4096 bytes leave room for what is added between passing chunkSize and the next
        // check, so the buffer seldom has to grow. The stream is kept by reference and must
        // outlive the writer.
        explicit JsonWriter (juce::OutputStream& s) : stream (s) { text.reserve (chunkSize + 4096); }

        // Has to be the last call: the text below chunkSize is still in memory until then, and
        // there is no destructor to send it. The result also covers the earlier sends, since ok
        // never turns true again after a failed one.
        bool finish()
        {
            send();
            return ok;
        }

        void openObject()                { open ('{'); }
        void openArray()                 { open ('['); }
        void closeObject()               { close ('}'); }
        void closeArray()                { close (']'); }

        // The name goes out unescaped, which suits the fixed names used here. A key that comes
        // from data, such as a guided step's, belongs in the juce::String overload, which escapes
        // it.
        void key (const char* name)
        {
            next();
            text += '"';
            text += name;
            text += "\": ";
        }

        void key (const juce::String& name)
        {
            next();
            DocumentFile::appendJsonString (text, name);
            text += ": ";
        }

        // An array element or an object member's name to come.
        void element()                   { next(); }

        // Strings, number arrays and float blocks check the buffer's size; booleans and numbers
        // don't, being short enough to wait for the next string.
        void string (const juce::String& value)  { DocumentFile::appendJsonString (text, value); sendIfFull(); }
        void boolean (bool value)        { text += value ? "true" : "false"; }
        void integer (int value)         { text += std::to_string (value); }

        // The framework writer's number form (48000.0, 0.1000000014901161); not finite: null.
        void number (double value)
        {
            // JSON has no NaN or infinity. The null written instead is not a number to
            // finiteNumber, so it reads back as the member's default.
            if (std::isfinite (value))
                text += juce::var (value).toString().toStdString();
            else
                text += "null";
        }

        void numberArray (const std::vector<float>& values)
        {
            openArray();

            for (auto v : values)
            {
                element();
                number (static_cast<double> (v));
            }

            closeArray();
            sendIfFull();
        }

        // A float32 block as a JSON string, encoded straight into the outgoing text.
        void floatBlock (const std::vector<float>& values)
        {
            // Base64 turns three bytes into four characters while a float has four bytes, so
            // groups run across float borders and the loop counts bytes, not values. A single 1.0f
            // has the bytes 00 00 80 3F: the first three give "AACA", the last gives "Pw==".
            text += '"';
            const size_t numBytes = values.size() * sizeof (float);
            juce::uint8 group[3];
            size_t inGroup = 0;

            for (size_t i = 0; i < numBytes; ++i)
            {
                group[inGroup++] = byteOf (values, i);

                if (inGroup == 3)
                {
                    appendGroup (text, group, 3);
                    inGroup = 0;

                    // Sending in the middle of the string is possible because an unfinished group
                    // lives in the local array, not in the text. It keeps the memory for a long
                    // impulse response near one chunk instead of the whole encoded curve.
                    if (text.size() >= chunkSize)
                        send();
                }
            }

            if (inGroup > 0)
                appendGroup (text, group, inGroup);

            text += '"';
        }

        // Gives byte `index` of the list in little-endian order on any host, as it shifts the bits
        // rather than reading memory order. Index 5 is float 1 shifted by 8, its second lowest
        // byte. The index must stay below four times the list's size.
        static juce::uint8 byteOf (const std::vector<float>& values, size_t index) noexcept
        {
            juce::uint32 bits;
            std::memcpy (&bits, &values[index / 4], sizeof (bits));
            return static_cast<juce::uint8> (bits >> (8 * (index % 4)));
        }

        static void appendGroup (std::string& out, const juce::uint8* b, size_t n)
        {
            static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
            // Takes one to three bytes and reads none past n; the absent ones count as zero bits
            // and their characters become "=". The three bytes form one 24-bit number, cut into
            // four 6-bit indices from the top down. With n = 1 and the byte 3F the indices are 15
            // and 48, "P" and "w", followed by "==".
            const juce::uint32 v = (juce::uint32 { b[0] } << 16) | (n > 1 ? juce::uint32 { b[1] } << 8 : 0u) | (n > 2 ? b[2] : 0u);
            out += alphabet[(v >> 18) & 63u];
            out += alphabet[(v >> 12) & 63u];
            out += n > 1 ? alphabet[(v >> 6) & 63u] : '=';
            out += n > 2 ? alphabet[v & 63u] : '=';
        }

    private:
        // A threshold for sending, not a limit: the text may pass it by whatever was added since
        // the last check.
        static constexpr size_t chunkSize = 1 << 16;

        void open (char bracket)
        {
            text += bracket;
            // The stack has one entry per open bracket, so its size is also the indent depth. Each
            // open call needs its matching close, or commas and indents of everything after it go
            // wrong.
            empty.push_back (true);
        }

        void close (char bracket)
        {
            // Popped before the indent is written, so the closing bracket lines up with the line
            // that opened it and not with the members inside.
            const bool wasEmpty = empty.back();
            empty.pop_back();

            if (bracket == ']' && wasEmpty)
            {
                text += ']';
                return;
            }

            text += "\r\n";
            indent();
            text += bracket;
        }

        void next()
        {
            // The comma goes in front of an entry, not after it, so the last entry needs no
            // special case. This reads the innermost bracket's flag and so needs an open bracket:
            // call it through key or element, never before the root object is opened.
            if (! empty.back())
                text += ',';

            empty.back() = false;
            text += "\r\n";
            indent();
        }

        void indent()                    { text.append (2 * empty.size(), ' '); }
        void sendIfFull()                { if (text.size() >= chunkSize) send(); }

        void send()
        {
            // After one failed write the rest of the record is still built but thrown away here,
            // so callers need no check after each member and the buffer doesn't grow.
            if (ok && ! text.empty())
                ok = stream.write (text.data(), text.size());

            text.clear();
        }

        juce::OutputStream& stream;
        std::string text;
        std::vector<bool> empty;   // per open bracket: nothing inside yet
        bool ok = true;
    };

    void writeMeasurement (JsonWriter& w, const Session::Measurement& m)
    {
        w.element();
        w.openObject();
        w.key ("id");               w.string (m.id);
        w.key ("name");             w.string (m.name);
        w.key ("colour");           w.string (ChannelCatalogueFile::colourToText (juce::Colour (m.colour)));
        w.key ("sampleRate");       w.number (m.sampleRate);
        w.key ("delayMs");          w.number (static_cast<double> (m.delayMs));
        w.key ("snrDb");            w.number (static_cast<double> (m.snrDb));
        w.key ("polarityPositive"); w.boolean (m.polarityPositive);
        w.key ("polarityCertain");  w.boolean (m.polarityCertain);
        w.key ("clipped");          w.boolean (m.clipped);

        // Only where known: older files, and records made from them, have no level and no latency.
        if (m.levelDb.has_value())
        {
            w.key ("levelDb");
            w.number (static_cast<double> (*m.levelDb));
        }

        if (m.latencyMs.has_value())
        {
            w.key ("latencyMs");
            w.number (static_cast<double> (*m.latencyMs));
        }

        w.key ("ir");               w.floatBlock (m.ir);
        w.key ("magDb");            w.floatBlock (m.magDb);
        w.key ("phaseDeg");         w.floatBlock (m.phaseDeg);
        w.closeObject();
    }

    void writeMeasurements (JsonWriter& w, const char* name, const Session::Takes& list)
    {
        w.key (name);
        w.openArray();

        for (const auto& m : list)
            writeMeasurement (w, m);

        w.closeArray();
    }

    //==============================================================================================
    // Reading. A member of the wrong JSON type reads as its default, as a missing one does.

    const juce::var* member (const juce::var& object, const char* name)
    {
        // A missing name and a parent that is not an object both give null, which the readers
        // below turn into the default. The pointer leads into the parsed tree and holds only while
        // that object lives unchanged.
        auto* dynamic = object.getDynamicObject();
        return dynamic != nullptr ? dynamic->getProperties().getVarPointer (name) : nullptr;
    }

    // Booleans and strings are left out on purpose of the type rule: a member holding "3" or true
    // is of the wrong type and reads as its default instead of being converted.
    bool isNumber (const juce::var& v) noexcept    { return v.isInt() || v.isInt64() || v.isDouble(); }

    // Numbers only, and only finite ones (1e400 arrives as infinity).
    std::optional<double> finiteNumber (const juce::var* v) noexcept
    {
        if (v == nullptr || ! isNumber (*v))
            return std::nullopt;

        const auto d = static_cast<double> (*v);
        return std::isfinite (d) ? std::optional<double> (d) : std::nullopt;
    }

    double doubleOr (const juce::var* v, double fallback) noexcept  { return finiteNumber (v).value_or (fallback); }

    // Narrowed to float; a number beyond the float range reads as the default too.
    float floatOr (const juce::var* v, float fallback) noexcept
    {
        const auto d = finiteNumber (v);

        // Converting a double outside the float range is undefined in C++, so the range is checked
        // before the cast: 1e39 is a finite double but gives the fallback.
        if (! d.has_value() || std::abs (*d) > static_cast<double> (std::numeric_limits<float>::max()))
            return fallback;

        return static_cast<float> (*d);
    }

    bool boolOr (const juce::var* v, bool fallback) noexcept
    {
        return v != nullptr && v->isBool() ? static_cast<bool> (*v) : fallback;
    }

    // Saturating at the int range (a "step" of 1e12 is INT_MAX, not an overflow).
    int intOr (const juce::var* v, int fallback) noexcept
    {
        return v != nullptr && isNumber (*v) ? DocumentFile::intOf (*v) : fallback;
    }

    juce::String textOr (const juce::var* v)
    {
        return v != nullptr ? DocumentFile::textOf (*v) : juce::String();
    }

    bool isObject (const juce::var* v) noexcept
    {
        return v != nullptr && v->getDynamicObject() != nullptr && ! v->isArray();
    }

    // Each take made once and shared from then on: the restore hands these very takes to the model.
    Session::Takes measurementsFrom (const juce::var* v)
    {
        Session::Takes list;

        if (v != nullptr && v->isArray())
        {
            list.reserve (static_cast<size_t> (v->getArray()->size()));

            // An element that is no object still yields a take with default values, so the list
            // keeps the array's length and order.
            for (const auto& element : *v->getArray())
                list.push_back (std::make_shared<const Session::Measurement> (Session::measurementFromVar (element)));
        }

        return list;
    }

    // A curve: a block the reader kept in the text (decoded there, or now), else the member's text.
    std::vector<float> curveOf (const juce::var* v)
    {
        if (v == nullptr)
            return {};

        if (auto* block = SessionJson::blockOf (*v))
        {
            if (! block->decoded)
                return SessionJson::decodeBlock (block->begin, block->length);

            block->decoded = false;   // the floats are handed over once
            return std::move (block->floats);
        }

        return Session::floatsFromBase64 (textOr (v));
    }

    void readInto (Session::Data& out, const juce::var& root, int format)
    {
        // Starts from an empty record, so that a section absent from this file can't keep values
        // of a session loaded earlier into the same variable.
        out = Session::Data();

        out.app = textOr (member (root, "app"));
        out.createdAt = textOr (member (root, "createdAt"));
        out.title = textOr (member (root, "title"));
        out.vehicle = textOr (member (root, "vehicle"));
        out.engineer = textOr (member (root, "engineer"));
        out.notes = textOr (member (root, "notes"));

        if (const auto* reference = member (root, "reference"); isObject (reference))
        {
            out.outputRefDBFS = floatOr (member (*reference, "outputRefDBFS"), 0.0f);
            out.targetSPL = floatOr (member (*reference, "targetSPL"), 0.0f);
            out.inputTargetDBFS = floatOr (member (*reference, "inputTargetDBFS"), 0.0f);
            out.micCalOffset = floatOr (member (*reference, "micCalOffset"), 0.0f);
            out.micCalibrated = boolOr (member (*reference, "micCalibrated"), false);
            out.micCalFile = textOr (member (*reference, "micCalFile"));
        }

        out.loadedFormat = format;
        out.channels = measurementsFrom (member (root, "channels"));
        out.baseline = measurementsFrom (member (root, "baseline"));

        if (const auto* progress = member (root, "auto"); isObject (progress))
        {
            out.autoProgress.step = intOr (member (*progress, "step"), -1);

            if (const auto* states = member (*progress, "states"); isObject (states))
            {
                const auto& properties = states->getDynamicObject()->getProperties();

                // Only key and state are given; title and required stay at the struct's defaults,
                // since the file has neither. The states follow the order of the properties in the
                // parsed object.
                for (int i = 0; i < properties.size(); ++i)
                    out.autoProgress.states.push_back ({ properties.getName (i).toString(),
                                                         intOr (&properties.getValueAt (i), 0) });
            }
        }

        if (const auto* corrections = member (root, "corrections"); isObject (corrections))
        {
            out.corrections.liveEqOn = boolOr (member (*corrections, "liveEqOn"), false);

            // An absent or wrongly typed "gains" gives an empty list, so a damaged entry costs its
            // gains and not the load.
            if (const auto* liveEq = member (*corrections, "liveEq"); liveEq != nullptr && liveEq->isArray())
                for (const auto& e : *liveEq->getArray())
                    out.corrections.liveEq.push_back ({ textOr (member (e, "channel")),
                                                        Session::floatsFromVar (e["gains"]) });

            if (const auto* recommend = member (*corrections, "recommend"); recommend != nullptr && recommend->isArray())
                for (const auto& e : *recommend->getArray())
                    out.corrections.recommend.push_back ({ textOr (member (e, "key")),
                                                           Session::floatsFromVar (e["gains"]),
                                                           intOr (member (e, "round"), 0) });
        }

        if (const auto* d = member (root, "distortion"); isObject (d))
        {
            auto& r = out.distortion.result;
            // The section's presence is the flag: write leaves the whole object out for an invalid
            // result, so no separate member says so. The acoustics section below works the same
            // way.
            r.valid = true;
            out.distortion.channelName = textOr (member (*d, "channelName"));
            r.freqs = Session::floatsFromVar ((*d)["freqs"]);
            r.thdPct = Session::floatsFromVar ((*d)["thdPct"]);
            r.h2Pct = Session::floatsFromVar ((*d)["h2Pct"]);
            r.h3Pct = Session::floatsFromVar ((*d)["h3Pct"]);
            r.h4Pct = Session::floatsFromVar ((*d)["h4Pct"]);
            r.h5Pct = Session::floatsFromVar ((*d)["h5Pct"]);
            r.rubBuzzPct = Session::floatsFromVar ((*d)["rubBuzzPct"]);
            r.noiseThdPct = Session::floatsFromVar ((*d)["noiseThdPct"]);
            r.noiseRubPct = Session::floatsFromVar ((*d)["noiseRubPct"]);
            r.worstThdPct = floatOr (member (*d, "worstThdPct"), 0.0f);
            r.worstThdHz = floatOr (member (*d, "worstThdHz"), 0.0f);
            r.worstRubPct = floatOr (member (*d, "worstRubPct"), 0.0f);
            r.worstRubHz = floatOr (member (*d, "worstRubHz"), 0.0f);
            r.noiseFloorPct = floatOr (member (*d, "noiseFloorPct"), 0.0f);
            // Files of earlier versions carry no range: the points' own, every point rated.
            const float first = r.freqs.empty() ? 0.0f : r.freqs.front();
            const float last = r.freqs.empty() ? 0.0f : r.freqs.back();
            // The fallbacks come from the frequency list, so that list has to be read first. With
            // points from 20 to 500 and no stored range, firstHz and displayFromHz become 20 and
            // lastHz 500; with no points all three are 0.
            r.firstHz = floatOr (member (*d, "firstHz"), first);
            r.lastHz = floatOr (member (*d, "lastHz"), last);
            r.displayFromHz = floatOr (member (*d, "displayFromHz"), first);
            // Files of earlier versions do not say which sweep: their result is rated against its noise.
            out.distortion.sampleRate = doubleOr (member (*d, "sampleRate"), 0.0);
            out.distortion.sweepLengthMs = intOr (member (*d, "sweepLengthMs"), 0);
            out.distortion.sweepStartHz = doubleOr (member (*d, "sweepStartHz"), 0.0);
            out.distortion.sweepEndHz = doubleOr (member (*d, "sweepEndHz"), 0.0);
        }

        if (const auto* a = member (root, "acoustics"); isObject (a))
        {
            auto& r = out.acoustics;
            r.valid = true;
            r.edtMs = floatOr (member (*a, "edtMs"), 0.0f);
            r.t20Ms = floatOr (member (*a, "t20Ms"), 0.0f);
            r.t30Ms = floatOr (member (*a, "t30Ms"), 0.0f);
            r.c50Db = floatOr (member (*a, "c50Db"), 0.0f);
            r.c80Db = floatOr (member (*a, "c80Db"), 0.0f);
            r.d50Pct = floatOr (member (*a, "d50Pct"), 0.0f);
            r.tsMs = floatOr (member (*a, "tsMs"), 0.0f);
            r.sti = floatOr (member (*a, "sti"), 0.0f);
            r.bandCentres = Session::floatsFromVar ((*a)["bandCentres"]);
            r.bandT20Ms = Session::floatsFromVar ((*a)["bandT20Ms"]);
            // Files of earlier versions do not say: their figures read as they were shown.
            r.windowOutgrown = boolOr (member (*a, "windowOutgrown"), false);
            // The figure counts only together with its flag. A file that has the number but lacks
            // the flag gets 0, as does one that has neither.
            r.t20AboveMs = r.windowOutgrown ? floatOr (member (*a, "t20AboveMs"), 0.0f) : 0.0f;
        }
    }

    juce::String notASessionFile()   { return u8 ("측정 파일 형식이 아닙니다."); }

    // The share of a load's progress that reading the bytes stands for; decoding the curves is the rest.
    constexpr double readShare = 0.6;

    // Passes a save's bytes on and tells how far it has come against the size it expects.
    class CountingStream : public juce::OutputStream
    {
    public:
        // A total of at least 1 keeps the division in write defined for an estimate of 0. The
        // target and the progress function are held by reference, so both must outlive this
        // object.
        CountingStream (juce::OutputStream& target, double expected, const std::function<void (double)>& report)
            : out (target), total (std::max (expected, 1.0)), progress (report) {}

        bool write (const void* data, size_t size) override
        {
            written += size;
            // The estimate can fall short of the real size, hence the cap at 1. The bytes are
            // counted before they are passed on, so progress speaks of bytes handed over, and the
            // write's own result still decides whether the save worked.
            progress (std::min (1.0, static_cast<double> (written) / total));
            return out.write (data, size);
        }

        void flush() override                         { out.flush(); }
        // Seeking is refused because the count assumes bytes that arrive once and in order.
        bool setPosition (juce::int64) override       { return false; }
        juce::int64 getPosition() override            { return static_cast<juce::int64> (written); }

    private:
        juce::OutputStream& out;
        double total;
        const std::function<void (double)>& progress;
        size_t written = 0;
    };

    // The text checked, parsed and its curves decoded (the buffer's pages given back as they are),
    // then read into `out`; `out` untouched on any failure or cancel.
    bool parseText (SessionJson::TextBuffer& buffer, Session::Data& out, juce::String& error, const Session::FileWork& work)
    {
        const char* text = buffer.data();
        size_t size = buffer.size();
        std::optional<juce::String> wide;   // a UTF-16 file, as the framework's loader decodes it
        const auto* bytes = reinterpret_cast<const juce::uint8*> (text);

        // A UTF-16 byte-order mark in either byte order leads to a decoded copy, and everything
        // after works on that copy's UTF-8. The copy is declared outside this block because the
        // text pointer refers to it until the end of the function.
        if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
        {
            wide = DocumentFile::decodeText (text, size, Session::maxFileSize);

            if (! wide.has_value())
            {
                error = notASessionFile();
                return false;
            }

            text = wide->toRawUTF8();
            size = std::strlen (text);
        }
        else if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            // The mark is stepped over, not removed: the text now begins three bytes into the
            // buffer, while the buffer itself stays as it was read.
            text += 3;
            size -= 3;
        }

        // The tree's curve blocks point into the text they were parsed from, so the buffer, or the
        // decoded copy, must stay alive and in place until readInto is done.
        SessionJson::Tree tree;

        // The order matters: the raw bytes are proven valid UTF-8 and the text is accepted for the
        // framework's parser before parse sees it. A decoded UTF-16 text skips the first test,
        // being UTF-8 by conversion. A root that is an array or a bare value is refused here.
        if ((! wide.has_value() && ! DocumentFile::isValidUtf8 (text, size)) || ! DocumentFile::isSafeForFrameworkParser (text)
            || ! SessionJson::parse (text, tree) || ! isObject (&tree.root))
        {
            error = notASessionFile();
            return false;
        }

        // A missing or non-numeric format becomes 0, which the next check refuses with that number
        // in its message.
        const int format = intOr (member (tree.root, "format"), 0);

        if (format != 1 && format != 2)
        {
            error = u8 ("이 버전에서 열 수 없는 측정 파일입니다 (형식 ") + juce::String (format) + ").";
            return false;
        }

        std::function<void (double)> decoded;

        // Decoding reports its own share from 0 to 1, mapped here onto what reading left over:
        // half of the decoding gives 0.6 + 0.4 * 0.5 = 0.8. Without a listener the function stays
        // empty.
        if (work.progress)
            decoded = [&work] (double share) { work.progress (readShare + (1.0 - readShare) * share); };

        // The buffer is passed along only when the text lies in it. For a UTF-16 file the blocks
        // point into the decoded copy, so there are no buffer pages to give back as decoding goes
        // on.
        if (! SessionJson::decodeCurves (tree, wide.has_value() ? nullptr : &buffer, work.cancelled, decoded))
        {
            error = notASessionFile();
            return false;
        }

        // A cancel seen here returns false with `error` untouched. It is the last chance to stop,
        // as the next step overwrites the caller's record.
        if (work.isCancelled())
            return false;

        readInto (out, tree.root, format);
        return true;
    }
}

namespace Session
{
    juce::String timeStampText (juce::Time time)
    {
        const auto millis = time.toMilliseconds();
        // Rounds down for times before 1970 too, so the milliseconds stay within 0 to 999. For -1
        // ms this gives second -1 and 999 ms; plain division would give second 0 and -1 ms.
        const auto seconds = static_cast<std::time_t> (millis >= 0 ? millis / 1000 : (millis - 999) / 1000);
        const auto milliseconds = static_cast<int> (millis - static_cast<juce::int64> (seconds) * 1000);

        // The time zone is read afresh: localtime_r alone keeps the one it first saw.
        ::tzset();
        std::tm local {};
        ::localtime_r (&seconds, &local);

        char buffer[48];
        // The sign is split from the size so that hours and minutes both come out positive. An
        // offset of -12600 seconds is -210 minutes, written as "-03:30"; 32400 seconds become
        // "+09:00".
        const long offsetMinutes = local.tm_gmtoff / 60;
        const auto magnitude = std::labs (offsetMinutes);
        // The length returned is where the zone suffix starts, written over the terminating zero.
        // A four-digit year gives 23 characters here and at most 6 more for the zone, within the
        // 48 of the buffer.
        int n = std::snprintf (buffer, sizeof (buffer), "%04d-%02d-%02dT%02d:%02d:%02d.%03d",
                               local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                               local.tm_hour, local.tm_min, local.tm_sec, milliseconds);

        if (offsetMinutes == 0)
            std::snprintf (buffer + n, sizeof (buffer) - static_cast<size_t> (n), "Z");
        else
            std::snprintf (buffer + n, sizeof (buffer) - static_cast<size_t> (n), "%c%02ld:%02ld",
                           offsetMinutes < 0 ? '-' : '+', magnitude / 60, magnitude % 60);

        return juce::String (buffer);
    }

    // The same encoding as JsonWriter::floatBlock, collected in one string and without the quotes.
    // Both rest on byteOf and appendGroup, so a change to the byte order or alphabet reaches them
    // together.
    std::string floatsToBase64 (const std::vector<float>& values)
    {
        std::string out;
        // The exact length, with the byte count rounded up to whole groups of three: one float has
        // 4 bytes, (4 + 2) / 3 = 2 groups, 8 characters.
        out.reserve ((values.size() * sizeof (float) + 2) / 3 * 4);
        juce::uint8 group[3];
        size_t inGroup = 0;

        for (size_t i = 0; i < values.size() * sizeof (float); ++i)
        {
            group[inGroup++] = JsonWriter::byteOf (values, i);

            if (inGroup == 3)
            {
                JsonWriter::appendGroup (out, group, 3);
                inGroup = 0;
            }
        }

        if (inGroup > 0)
            JsonWriter::appendGroup (out, group, inGroup);

        return out;
    }

    std::vector<float> floatsFromBase64 (const juce::String& text)
    {
        const auto* raw = text.toRawUTF8();
        return SessionJson::decodeBlock (raw, std::strlen (raw));
    }

    std::vector<float> floatsFromVar (const juce::var& value)
    {
        std::vector<float> values;

        if (! value.isArray())
            return values;

        values.reserve (static_cast<size_t> (value.getArray()->size()));

        // An element that is no usable number becomes 0 instead of being dropped, so lists read
        // side by side by index stay aligned: [1, null, 3] gives 1, 0, 3.
        for (const auto& element : *value.getArray())
            values.push_back (floatOr (&element, 0.0f));

        return values;
    }

    Measurement measurementFromVar (const juce::var& value)
    {
        Measurement m;
        // Opaque white, kept when the element is no object or has no usable colour member.
        m.colour = 0xffffffffu;

        if (! isObject (&value))
            return m;

        m.id = textOr (member (value, "id"));
        m.name = textOr (member (value, "name"));

        if (const auto* colour = member (value, "colour"); colour != nullptr && (colour->isString() || isNumber (*colour)))
            m.colour = ChannelCatalogueFile::colourFromText (colour->toString()).getARGB();

        m.sampleRate = doubleOr (member (value, "sampleRate"), 48000.0);
        m.delayMs = floatOr (member (value, "delayMs"), 0.0f);
        m.snrDb = floatOr (member (value, "snrDb"), 0.0f);
        m.polarityPositive = boolOr (member (value, "polarityPositive"), true);
        m.polarityCertain = boolOr (member (value, "polarityCertain"), true);
        m.clipped = boolOr (member (value, "clipped"), false);

        // The level is set only when a finite number is there, so an unknown level stays distinct
        // from a real 0 dB. The latency follows the same rule.
        if (const auto* level = member (value, "levelDb"); finiteNumber (level).has_value())
            m.levelDb = floatOr (level, 0.0f);

        if (const auto* latency = member (value, "latencyMs"); finiteNumber (latency).has_value())
            m.latencyMs = floatOr (latency, 0.0f);

        // Curves already decoded are moved out of the parsed tree, although `value` is const, so
        // reading an element uses up its decoded curves.
        m.ir = curveOf (member (value, "ir"));
        m.magDb = curveOf (member (value, "magDb"));
        m.phaseDeg = curveOf (member (value, "phaseDeg"));
        return m;
    }

    // Each key call must be followed by exactly one value or one opened bracket, and array
    // elements need element() first; the writer checks none of this. A stream failure shows only
    // in the final result. Members added here need a matching line in readInto or
    // measurementFromVar, with a default that suits files lacking them.
    bool write (const Data& data, juce::OutputStream& stream, juce::Time savedAt)
    {
        JsonWriter w (stream);
        w.openObject();
        w.key ("format");           w.integer (formatWritten);
        w.key ("app");              w.string (data.app);
        w.key ("createdAt");        w.string (timeStampText (savedAt));
        w.key ("title");            w.string (data.title);
        w.key ("vehicle");          w.string (data.vehicle);
        w.key ("engineer");         w.string (data.engineer);
        w.key ("notes");            w.string (data.notes);

        w.key ("reference");
        w.openObject();
        w.key ("outputRefDBFS");    w.number (static_cast<double> (data.outputRefDBFS));
        w.key ("targetSPL");        w.number (static_cast<double> (data.targetSPL));
        w.key ("inputTargetDBFS");  w.number (static_cast<double> (data.inputTargetDBFS));
        w.key ("micCalOffset");     w.number (static_cast<double> (data.micCalOffset));
        w.key ("micCalibrated");    w.boolean (data.micCalibrated);
        w.key ("micCalFile");       w.string (data.micCalFile);
        w.closeObject();

        writeMeasurements (w, "baseline", data.baseline);

        w.key ("corrections");
        w.openObject();
        w.key ("liveEq");
        w.openArray();

        for (const auto& e : data.corrections.liveEq)
        {
            w.element();
            w.openObject();
            w.key ("channel");      w.string (e.channel);
            w.key ("gains");        w.numberArray (e.gains);
            w.closeObject();
        }

        w.closeArray();
        w.key ("liveEqOn");         w.boolean (data.corrections.liveEqOn);
        w.key ("recommend");
        w.openArray();

        for (const auto& e : data.corrections.recommend)
        {
            w.element();
            w.openObject();
            w.key ("key");          w.string (e.key);
            w.key ("gains");        w.numberArray (e.gains);
            w.key ("round");        w.integer (e.round);
            w.closeObject();
        }

        w.closeArray();
        w.closeObject();

        // Nothing is written for a session without progress, and the reader's fallback of -1 for
        // the step restores just that state.
        if (data.autoProgress.step >= 0)
        {
            w.key ("auto");
            w.openObject();
            w.key ("step");         w.integer (data.autoProgress.step);
            w.key ("states");
            w.openObject();

            for (const auto& s : data.autoProgress.states)
            {
                // Step keys are data, so this picks the escaping overload of key.
                w.key (s.key);
                w.integer (s.state);
            }

            w.closeObject();
            w.closeObject();
        }

        writeMeasurements (w, "channels", data.channels);

        if (data.distortion.result.valid)
        {
            const auto& r = data.distortion.result;
            w.key ("distortion");
            w.openObject();
            w.key ("channelName");  w.string (data.distortion.channelName);
            w.key ("freqs");        w.numberArray (r.freqs);
            w.key ("thdPct");       w.numberArray (r.thdPct);
            w.key ("h2Pct");        w.numberArray (r.h2Pct);
            w.key ("h3Pct");        w.numberArray (r.h3Pct);
            w.key ("h4Pct");        w.numberArray (r.h4Pct);
            w.key ("h5Pct");        w.numberArray (r.h5Pct);
            w.key ("rubBuzzPct");   w.numberArray (r.rubBuzzPct);
            w.key ("noiseThdPct");  w.numberArray (r.noiseThdPct);
            w.key ("noiseRubPct");  w.numberArray (r.noiseRubPct);
            w.key ("worstThdPct");  w.number (static_cast<double> (r.worstThdPct));
            w.key ("worstThdHz");   w.number (static_cast<double> (r.worstThdHz));
            w.key ("worstRubPct");  w.number (static_cast<double> (r.worstRubPct));
            w.key ("worstRubHz");   w.number (static_cast<double> (r.worstRubHz));
            w.key ("noiseFloorPct"); w.number (static_cast<double> (r.noiseFloorPct));
            w.key ("firstHz");      w.number (static_cast<double> (r.firstHz));
            w.key ("lastHz");       w.number (static_cast<double> (r.lastHz));
            w.key ("displayFromHz"); w.number (static_cast<double> (r.displayFromHz));
            // The four sweep members are written together or not at all; without them the reader
            // sets all four to 0.
            if (data.distortion.knowsSweep())
            {
                w.key ("sampleRate");    w.number (data.distortion.sampleRate);
                w.key ("sweepLengthMs"); w.integer (data.distortion.sweepLengthMs);
                w.key ("sweepStartHz");  w.number (data.distortion.sweepStartHz);
                w.key ("sweepEndHz");    w.number (data.distortion.sweepEndHz);
            }
            w.closeObject();
        }

        if (data.acoustics.valid)
        {
            const auto& r = data.acoustics;
            w.key ("acoustics");
            w.openObject();
            w.key ("edtMs");        w.number (static_cast<double> (r.edtMs));
            w.key ("t20Ms");        w.number (static_cast<double> (r.t20Ms));
            w.key ("t30Ms");        w.number (static_cast<double> (r.t30Ms));
            w.key ("c50Db");        w.number (static_cast<double> (r.c50Db));
            w.key ("c80Db");        w.number (static_cast<double> (r.c80Db));
            w.key ("d50Pct");       w.number (static_cast<double> (r.d50Pct));
            w.key ("tsMs");         w.number (static_cast<double> (r.tsMs));
            w.key ("sti");          w.number (static_cast<double> (r.sti));
            w.key ("bandCentres");  w.numberArray (r.bandCentres);
            w.key ("bandT20Ms");    w.numberArray (r.bandT20Ms);
            w.key ("windowOutgrown"); w.boolean (r.windowOutgrown);
            w.key ("t20AboveMs");   w.number (static_cast<double> (r.t20AboveMs));
            w.closeObject();
        }

        w.closeObject();
        // Called after the root object is closed, so that the last bracket is sent along with the
        // rest of the text.
        return w.finish();
    }

    bool save (const Data& data, const juce::File& target, juce::String& error)
    {
        return save (data, target, error, {});
    }

    bool save (const Data& data, const juce::File& target, juce::String& error, const FileWork& work)
    {
        // Taken once, before the file is replaced, so the stamp marks the start of the save and
        // not the end of a slow write.
        const auto savedAt = juce::Time::getCurrentTime();
        const auto outcome = DocumentFile::replaceFile (target, [&] (juce::FileOutputStream& out)
        {
            // Without a listener the writer goes straight to the file and the size is never
            // estimated.
            if (! work.progress)
                return write (data, out, savedAt);

            CountingStream counted (out, static_cast<double> (estimatedSize (data)), work.progress);
            return write (data, counted, savedAt);
        });

        if (outcome != DocumentFile::Outcome::written)
            error = refusalText (outcome, u8 ("파일을"), u8 ("파일을 저장할 수 없습니다. 경로와 쓰기 권한을 확인하세요."));

        return outcome == DocumentFile::Outcome::written;
    }

    size_t estimatedSize (const Data& data)
    {
        // A forecast for the progress figure, not the exact size: 4096 bytes for the session's own
        // members and 1024 for each take's short ones. Distortion and acoustics are not counted
        // separately.
        size_t bytes = 4096;

        for (const auto* list : { &data.channels, &data.baseline })
            for (const auto& m : *list)
                bytes += 1024 + (m.ir.size() + m.magDb.size() + m.phaseDeg.size()) * sizeof (float) * 4 / 3;

        return bytes;
    }

    bool parse (const void* bytes, size_t size, Data& out, juce::String& error)
    {
        // A null pointer is accepted with a size of 0 and refused with any other. The size limit
        // comes first, so an oversized input is turned away before memory is taken for it.
        if (size > maxFileSize || (bytes == nullptr && size != 0))
        {
            error = notASessionFile();
            return false;
        }

        // The text is copied because decoding may give the buffer's pages back as it goes, which
        // must not happen to the caller's bytes.
        SessionJson::TextBuffer text (size);

        if (text.data() == nullptr && size > 0)
        {
            error = notASessionFile();
            return false;
        }

        // The guard is needed for an empty input: memcpy with a null pointer is undefined even for
        // a length of 0.
        if (size > 0)
            std::memcpy (text.data(), bytes, size);

        return parseText (text, out, error, {});
    }

    bool load (Data& out, const juce::File& source, juce::String& error)
    {
        return load (out, source, error, {});
    }

    bool load (Data& out, const juce::File& source, juce::String& error, const FileWork& work)
    {
        if (! source.existsAsFile())
        {
            error = u8 ("파일을 찾을 수 없습니다.");
            return false;
        }

        juce::FileInputStream in (source);
        // A file that can't be opened becomes -1 and so shares the refusal below with an unknown
        // or too large length. That check is made on the signed 64-bit value, before the cast to
        // size_t could turn a negative one into a huge size.
        const auto total = in.openedOk() ? in.getTotalLength() : -1;

        if (total < 0 || total > static_cast<juce::int64> (maxFileSize))
        {
            error = notASessionFile();
            return false;
        }

        const auto size = static_cast<size_t> (total);
        SessionJson::TextBuffer text (size);

        if (text.data() == nullptr)
        {
            error = notASessionFile();
            return false;
        }

        // In pieces, so that a load can be followed and stopped while the disk is slow.
        constexpr size_t piece = size_t { 4 } << 20;

        // A 10 MiB file is read as 4, 4 and 2 MiB, and the first piece reports 0.6 * 0.4 = 0.24.
        // Each piece also fits the int that read takes. An empty file skips the loop, so the
        // division by size never meets 0.
        for (size_t done = 0; done < size;)
        {
            // Stopping here leaves both `out` and `error` as they were, so a false result without
            // a message can mean a cancel.
            if (work.isCancelled())
                return false;

            const auto want = std::min (piece, size - done);
            const auto got = in.read (text.data() + done, static_cast<int> (want));

            // A short read, as when the file shrinks after its length was taken, refuses the load
            // instead of parsing a buffer that is only partly filled.
            if (got != static_cast<int> (want))
            {
                error = notASessionFile();
                return false;
            }

            done += want;

            if (work.progress)
                work.progress (readShare * static_cast<double> (done) / static_cast<double> (size));
        }

        return parseText (text, out, error, work);
    }
}
