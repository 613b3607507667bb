/*
 * Turns JSON text into a tree of values while leaving long curve strings undecoded, then decodes
 * them in parallel. `parse` runs the recursive parser, which puts a block pointing into the text
 * wherever a curve string stands, and gathers those blocks in text order. `decodeCurves` then
 * fills each block's floats and can give the text's memory pages back as it goes. The text must
 * therefore stay alive and unchanged between the two calls, and a block's characters must not be
 * read again once released.
 */
#include "session/file/SessionJson.h"

#include "core/ParallelTasks.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include <sys/mman.h>
#include <unistd.h>

namespace
{
    // Thrown at any depth of the parser to abandon the whole text; `SessionJson::parse` catches it
    // and returns false.
    struct Refused {};

    // Matches a member name at any depth of the tree. It affects just a string that is the
    // member's direct value, since array elements are parsed with `curve` false.
    bool isCurveKey (const juce::String& name) noexcept
    {
        return name == "ir" || name == "magDb" || name == "phaseDeg";
    }

    // The framework's JSONParser (juce_JSON.cpp, 7.0.5) step for step, so that a file reads to the
    // same values and fails where it failed; only curve strings take the short way.
    class Parser
    {
    public:
        // The text must end in a zero byte, the sole sign of its end here, and must outlive the
        // blocks that point into it.
        explicit Parser (const char* text) : current (juce::CharPointer_UTF8 (text)) {}

        // Blank text gives a void value and no failure, while a bare number or string at the root
        // is refused. Reading stops at the root's closing bracket, so what follows it is not
        // looked at.
        juce::var parseObjectOrArray()
        {
            skipWhitespace();

            if (matchIf ('{')) return parseObject();
            if (matchIf ('[')) return parseArray();

            if (! isEOF())
                throw Refused();

            return {};
        }

    private:
        juce::CharPointer_UTF8 current;

        void skipWhitespace()             { current = current.findEndOfWhitespace(); }
        juce::juce_wchar readChar()       { return current.getAndAdvance(); }
        juce::juce_wchar peekChar() const { return *current; }
        bool isEOF() const                { return peekChar() == 0; }

        bool matchIf (char c)
        {
            if (peekChar() == static_cast<juce::juce_wchar> (c))
            {
                ++current;
                return true;
            }

            return false;
        }

        // Characters matched before a mismatch stay consumed. That does no harm, as `parseAny`
        // refuses the text in that case.
        bool matchString (const char* t)
        {
            while (*t != 0)
                if (! matchIf (*t++))
                    return false;

            return true;
        }

        // A curve string without an escape: its place in the text. Anything else: null, and the
        // string is read as the framework reads it.
        juce::var curveBlock (char quote)
        {
            // The cursor already stands behind the opening quote, so this is the first character
            // of the content.
            const char* const start = current.getAddress();
            const char stops[] = { quote, '\\', 0 };
            const size_t length = std::strcspn (start, stops);

            // The scan ended at a backslash or at the end of the text. The cursor has not moved,
            // so `parseString` can start from the same place.
            if (start[length] != quote)
                return {};

            juce::var held (new SessionJson::CurveBlock (start, length));
            // Steps over the content and its closing quote: with `AAAA"` the length is 4 and the
            // cursor moves 5.
            current = juce::CharPointer_UTF8 (start + length + 1);
            return held;
        }

        // Expects the opening quote to be consumed and consumes the closing one. The other kind of
        // quote is ordinary content.
        juce::String parseString (juce::juce_wchar quoteChar)
        {
            juce::MemoryOutputStream buffer (256);

            for (;;)
            {
                auto c = readChar();

                if (c == quoteChar)
                    break;

                if (c == '\\')
                {
                    c = readChar();

                    // An escaped character not listed here stands for itself, as the quotes and
                    // slashes do.
                    switch (c)
                    {
                        case '"':
                        case '\'':
                        case '\\':
                        case '/':  break;

                        case 'a':  c = '\a'; break;
                        case 'b':  c = '\b'; break;
                        case 'f':  c = '\f'; break;
                        case 'n':  c = '\n'; break;
                        case 'r':  c = '\r'; break;
                        case 't':  c = '\t'; break;

                        case 'u':
                        {
                            c = 0;

                            for (int i = 4; --i >= 0;)
                            {
                                const auto digitValue = juce::CharacterFunctions::getHexDigitValue (readChar());

                                if (digitValue < 0)
                                    throw Refused();

                                c = static_cast<juce::juce_wchar> ((c << 4) + static_cast<juce::juce_wchar> (digitValue));
                            }

                            break;
                        }

                        default:  break;
                    }
                }

                if (c == 0)
                    throw Refused();

                buffer.appendUTF8Char (c);
            }

            return buffer.toUTF8();
        }

        juce::var parseAny (bool curve)
        {
            skipWhitespace();
            // Kept because `readChar` moves on: the quote is looked up again from here, and a
            // number is reread from its first digit.
            const auto originalLocation = current;

            switch (readChar())
            {
                case '{':    return parseObject();
                case '[':    return parseArray();

                case '"':
                case '\'':
                {
                    const auto quote = static_cast<char> (*originalLocation);

                    // A void result means the short way did not apply, and the string is read in
                    // full below.
                    if (curve)
                        if (auto block = curveBlock (quote); ! block.isVoid())
                            return block;

                    return parseString (quote);
                }

                case '-':
                    skipWhitespace();
                    return parseNumber (true);

                case '0': case '1': case '2': case '3': case '4':
                case '5': case '6': case '7': case '8': case '9':
                    current = originalLocation;
                    return parseNumber (false);

                case 't':
                    if (matchString ("rue"))
                        return juce::var (true);

                    break;

                case 'f':
                    if (matchString ("alse"))
                        return juce::var (false);

                    break;

                case 'n':
                    if (matchString ("ull"))
                        return {};

                    break;

                default:
                    break;
            }

            throw Refused();
        }

        juce::var parseNumber (bool isNegative)
        {
            // Lies behind any minus sign, so a fraction is reread unsigned and negated afterwards.
            const auto originalPos = current;
            juce::int64 intValue = readChar() - '0';

            for (;;)
            {
                const auto lastPos = current;
                const auto c = readChar();
                const auto digit = static_cast<int> (c) - '0';

                if (juce::isPositiveAndBelow (digit, 10))
                {
                    intValue = intValue * 10 + digit;
                    continue;
                }

                // The digits gathered so far are dropped and the number is read again as a double:
                // `12.5` reaches the point with 12, goes back, and gives 12.5.
                if (c == 'e' || c == 'E' || c == '.')
                {
                    current = originalPos;
                    const auto asDouble = juce::CharacterFunctions::readDoubleValue (current);
                    return juce::var (isNegative ? -asDouble : asDouble);
                }

                if (juce::CharacterFunctions::isWhitespace (c) || c == ',' || c == '}' || c == ']' || c == 0)
                {
                    // Puts the delimiter back, since the calling object or array has to see its
                    // comma or bracket, and the end of the text must not be passed.
                    current = lastPos;
                    break;
                }

                throw Refused();
            }

            const auto correctedValue = isNegative ? -intValue : intValue;
            // Tested before the sign is applied: 2147483647 becomes an int, 2147483648 a 64-bit
            // integer, and so does -2147483648.
            return (intValue >> 31) != 0 ? juce::var (correctedValue) : juce::var (static_cast<int> (correctedValue));
        }

        juce::var parseObject()
        {
            auto* resultObject = new juce::DynamicObject();
            // Takes ownership at once, so that a refusal thrown further down frees the half-filled
            // object.
            juce::var result (resultObject);
            auto& resultProperties = resultObject->getProperties();

            for (;;)
            {
                skipWhitespace();
                const auto c = readChar();

                // Also reached after a comma, so `{}` and a trailing comma as in `{"a":1,}` are
                // both accepted.
                if (c == '}')
                    break;

                // Names need double quotes, although string values may use single ones.
                if (c != '"')
                    throw Refused();

                const auto name = parseString ('"');
                const juce::Identifier propertyName (name);

                // An empty name refuses the whole text.
                if (! propertyName.isValid())
                    throw Refused();

                skipWhitespace();

                if (readChar() != ':')
                    throw Refused();

                // A repeated name replaces the earlier value, and a curve block held by that value
                // goes with it.
                resultProperties.set (propertyName, parseAny (isCurveKey (name)));

                skipWhitespace();
                if (matchIf (',')) continue;
                if (matchIf ('}')) break;

                throw Refused();
            }

            return result;
        }

        juce::var parseArray()
        {
            auto result = juce::var (juce::Array<juce::var>());
            auto* destArray = result.getArray();

            for (;;)
            {
                skipWhitespace();

                // As in objects, this takes both the empty array and a trailing comma.
                if (matchIf (']'))
                    break;

                if (isEOF())
                    throw Refused();

                destArray->add (parseAny (false));
                skipWhitespace();

                if (matchIf (',')) continue;
                if (matchIf (']')) break;

                throw Refused();
            }

            return result;
        }
    };

    // -1 marks whatever is outside the alphabet, "=" included. Its sign bit lets `decodeBlock`
    // test four characters with one OR.
    constexpr int base64Value (juce::uint8 c) noexcept
    {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    }

    const std::array<juce::int32, 256>& base64Table()
    {
        // Built on first use; the language makes this initialisation safe when several decoding
        // tasks arrive together.
        static const auto table = []
        {
            std::array<juce::int32, 256> t {};

            for (int c = 0; c < 256; ++c)
                t[static_cast<size_t> (c)] = base64Value (static_cast<juce::uint8> (c));

            return t;
        }();

        return table;
    }
}

namespace SessionJson
{
    // Works on a local tree, so `out` is untouched when the text is refused. Other exceptions,
    // such as a failed allocation, pass through to the caller.
    bool parse (const char* text, Tree& out)
    {
        Tree tree;

        try
        {
            tree.root = Parser (text).parseObjectOrArray();
        }
        catch (const Refused&)
        {
            return false;
        }

        // The blocks the tree holds (one replaced by a later member of the same name is gone).
        std::function<void (const juce::var&)> collect = [&] (const juce::var& v)
        {
            // The list holds plain pointers; the values under `root` own the blocks, so the list
            // is valid only as long as they are.
            if (auto* block = blockOf (v))
                tree.blocks.push_back (block);
            else if (auto* array = v.getArray())
                for (const auto& e : *array)
                    collect (e);
            else if (auto* object = v.getDynamicObject())
                for (const auto& p : object->getProperties())
                    collect (p.value);
        };
        collect (tree.root);
        // Tree order can differ from text order: a repeated name keeps its first place among the
        // members but points to later text.
        std::sort (tree.blocks.begin(), tree.blocks.end(),
                   [] (const CurveBlock* a, const CurveBlock* b) { return a->begin < b->begin; });

        out = std::move (tree);
        return true;
    }

    // Null for anything that is not a curve block, ordinary objects included.
    CurveBlock* blockOf (const juce::var& value) noexcept
    {
        return value.isObject() ? dynamic_cast<CurveBlock*> (value.getObject()) : nullptr;
    }

    // Gives an empty list for a malformed block, with nothing kept of the groups before the fault.
    // Empty text also gives an empty list.
    std::vector<float> decodeBlock (const char* text, size_t length)
    {
        if (length % 4 != 0)
            return {};

        const auto& values = base64Table();
        const auto* s = reinterpret_cast<const juce::uint8*> (text);

        // Bytes straight into the floats' storage: at most three per group, a last partial float dropped.
        std::vector<float> floats ((length / 4 * 3 + 3) / 4 + 1);
        auto* bytes = reinterpret_cast<juce::uint8*> (floats.data());
        size_t n = 0;

        for (size_t i = 0; i < length; i += 4)
        {
            const auto a = values[s[i]], b = values[s[i + 1]], c = values[s[i + 2]], d = values[s[i + 3]];

            // One value of -1 makes the OR negative, so this single test admits just groups of
            // four alphabet characters.
            if ((a | b | c | d) >= 0)
            {
                // Four 6-bit values make 24 bits, cut into three bytes: `AACA` is 0, 0, 2, 0, so v
                // is 128 and the bytes are 00 00 80.
                const auto v = static_cast<juce::uint32> ((a << 18) | (b << 12) | (c << 6) | d);
                bytes[n] = static_cast<juce::uint8> (v >> 16);
                bytes[n + 1] = static_cast<juce::uint8> (v >> 8);
                bytes[n + 2] = static_cast<juce::uint8> (v);
                n += 3;
                continue;
            }

            // A padded group ("xy==", "xyz="); "xy=z" has no third byte to give z to.
            const bool thirdPad = s[i + 2] == '=', fourthPad = s[i + 3] == '=';
            // Padding counts as zero bits: in `Pw==` the values 15 and 48 give 3F0000, of which
            // only 3F is stored. After `AACA` this completes 00 00 80 3F, the float 1.0.
            const auto cc = thirdPad ? 0 : c, dd = fourthPad ? 0 : d;

            // "=" in the first two places is still -1 here and refuses the block.
            if ((a | b | cc | dd) < 0 || (thirdPad && ! fourthPad))
                return {};

            const auto v = static_cast<juce::uint32> ((a << 18) | (b << 12) | (cc << 6) | dd);
            bytes[n++] = static_cast<juce::uint8> (v >> 16);

            if (! thirdPad)
                bytes[n++] = static_cast<juce::uint8> (v >> 8);

            if (! fourthPad)
                bytes[n++] = static_cast<juce::uint8> (v);
        }

        // Cuts the spare storage and any partial float: 8 characters without padding give 6 bytes,
        // hence 1 float with 2 bytes dropped.
        floats.resize (n / 4);

       #if JUCE_BIG_ENDIAN
        // The text holds little-endian floats, so their bytes are turned round on a big-endian
        // machine.
        for (auto& f : floats)
        {
            juce::uint32 bits;
            std::memcpy (&bits, &f, sizeof (bits));
            bits = juce::ByteOrder::swap (bits);
            std::memcpy (&f, &bits, sizeof (bits));
        }
       #endif

        return floats;
    }

    // On a failed allocation `bytes` is null, which the user of the buffer has to check. The
    // content is not initialised apart from the closing zero that the parser needs.
    TextBuffer::TextBuffer (size_t size)
    {
        // From the allocator, which hands a large block over in pages of its own and a smaller one
        // from memory it already holds; giving pages inside it back is safe either way, as the
        // allocator keeps nothing of its own inside a block in use.
        bytes = static_cast<char*> (std::malloc (size + 1));

        if (bytes == nullptr)
            return;

        length = size;
        bytes[size] = 0;
    }

    TextBuffer::~TextBuffer()
    {
        std::free (bytes);
    }

    // Rounds the range inwards to whole pages, because the edge pages may hold text that another
    // task is still reading. With 4096-byte pages, an address of 5000 and 10000 bytes, just 8192
    // to 12288 is given back. A range holding no whole page, or one outside the buffer, does
    // nothing.
    void TextBuffer::release (const char* first, size_t count) noexcept
    {
        const auto page = static_cast<std::uintptr_t> (::sysconf (_SC_PAGESIZE));
        const auto from = (reinterpret_cast<std::uintptr_t> (first) + page - 1) / page * page;
        const auto to = (reinterpret_cast<std::uintptr_t> (first) + count) / page * page;

        if (bytes != nullptr && to > from && first >= bytes && first + count <= bytes + length)
            ::madvise (reinterpret_cast<void*> (from), to - from, MADV_DONTNEED);
    }

    // False means that memory ran out. A cancelled run can still return true with blocks left
    // undecoded, so the caller has to look at `cancelled` or each block's `decoded`. A null `text`
    // keeps the text's pages.
    bool decodeCurves (Tree& tree, TextBuffer* text, const std::atomic<bool>* cancelled,
                       const std::function<void (double)>& done)
    {
        std::atomic<size_t> finished { 0 };
        std::atomic<bool> outOfMemory { false };
        const auto total = tree.blocks.size();

        // Each task writes to its own block alone. The captured locals and the result below depend
        // on `run` returning only once its tasks have ended.
        ParallelTasks::run (total, [&] (std::size_t i)
        {
            if (cancelled != nullptr && cancelled->load())
                return;

            auto* block = tree.blocks[i];

            // The failure is noted in a flag so that the exception does not leave the task; the
            // remaining blocks are still tried.
            try
            {
                block->floats = decodeBlock (block->begin, block->length);
            }
            catch (const std::bad_alloc&)
            {
                outOfMemory = true;
                return;
            }

            // Also set for a malformed block, whose floats are then empty.
            block->decoded = true;

            // Must follow the decoding, which reads these very characters.
            if (text != nullptr)
                text->release (block->begin, block->length);

            // The increment gives each task its own count, but calls of `done` may overlap or
            // arrive out of order. Skipped and failed blocks are not counted, so the share then
            // stays below 1.
            const auto count = ++finished;

            if (done)
                done (static_cast<double> (count) / static_cast<double> (total));
        });

        return ! outOfMemory.load();
    }
}
