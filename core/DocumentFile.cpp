#include "core/DocumentFile.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Strict UTF-8: overlong forms, surrogates, values above U+10FFFF, truncated sequences and NUL
    // bytes are all rejected. The framework's decoder assumes valid input.
    bool isValidUtf8WithoutNul (const juce::uint8* p, size_t n) noexcept
    {
        size_t i = 0;

        while (i < n)
        {
            // Eight ASCII bytes at a time: no high bit set and no zero byte among them.
            while (n - i >= 8)
            {
                juce::uint64 word;
                std::memcpy (&word, p + i, sizeof (word));
                constexpr juce::uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;

                if (((word | ((word - ones) & ~word)) & highs) != 0)
                    break;

                i += 8;
            }

            if (i >= n)
                break;

            const juce::uint32 b = p[i];

            if (b == 0)
                return false;

            if (b < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            juce::uint32 cp = 0, minimum = 0;

            if ((b & 0xe0u) == 0xc0u)       { length = 2; cp = b & 0x1fu; minimum = 0x80; }
            else if ((b & 0xf0u) == 0xe0u)  { length = 3; cp = b & 0x0fu; minimum = 0x800; }
            else if ((b & 0xf8u) == 0xf0u)  { length = 4; cp = b & 0x07u; minimum = 0x10000; }
            else                            return false;

            if (n - i < length)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                const juce::uint32 next = p[i + k];

                if ((next & 0xc0u) != 0x80u)
                    return false;

                cp = (cp << 6) | (next & 0x3fu);
            }

            if (cp < minimum || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    // Less room than this on the volume of a failed write is a full disk: a short write takes every
    // block there is, so what it leaves is less than a block (4 KiB on the usual file systems).
    constexpr juce::int64 fullVolumeBytes = 4096;

    // The framework keeps a failed call's errno only as strerror's text.
    bool saysNoSpace (const juce::Result& status)
    {
        if (! status.failed())
            return false;

        const auto text = status.getErrorMessage();
        return text == juce::String (std::strerror (ENOSPC)) || text == juce::String (std::strerror (EDQUOT));
    }

    bool isAsciiDigit (char c) noexcept  { return c >= '0' && c <= '9'; }
    bool isAsciiBlank (char c) noexcept  { return c == ' ' || (c >= '\t' && c <= '\r'); }

    int saturatedInt (juce::int64 v) noexcept
    {
        return static_cast<int> (juce::jlimit<juce::int64> (std::numeric_limits<int>::min(),
                                                           std::numeric_limits<int>::max(), v));
    }

    // Like the framework's getIntValue (leading white space, optional minus, digits up to the first
    // other character), but saturating instead of overflowing.
    int intFromText (const juce::String& text) noexcept
    {
        auto p = text.getCharPointer();

        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;

        const bool negative = *p == '-';

        if (negative)
            ++p;

        juce::int64 magnitude = 0;

        for (; *p >= '0' && *p <= '9'; ++p)
            magnitude = std::min<juce::int64> (magnitude * 10 + (*p - '0'), juce::int64 { 1 } << 32);

        return saturatedInt (negative ? -magnitude : magnitude);
    }

    void appendUtf8 (std::string& out, juce::uint32 cp)
    {
        if (cp < 0x80)
        {
            out += static_cast<char> (cp);
        }
        else if (cp < 0x800)
        {
            out += static_cast<char> (0xc0u | (cp >> 6));
            out += static_cast<char> (0x80u | (cp & 0x3fu));
        }
        else if (cp < 0x10000)
        {
            out += static_cast<char> (0xe0u | (cp >> 12));
            out += static_cast<char> (0x80u | ((cp >> 6) & 0x3fu));
            out += static_cast<char> (0x80u | (cp & 0x3fu));
        }
        else
        {
            out += static_cast<char> (0xf0u | (cp >> 18));
            out += static_cast<char> (0x80u | ((cp >> 12) & 0x3fu));
            out += static_cast<char> (0x80u | ((cp >> 6) & 0x3fu));
            out += static_cast<char> (0x80u | (cp & 0x3fu));
        }
    }

    void appendEscapedUnit (std::string& out, juce::uint32 unit)
    {
        static constexpr char hex[] = "0123456789abcdef";
        out += "\\u";

        for (int shift = 12; shift >= 0; shift -= 4)
            out += hex[(unit >> shift) & 0xfu];
    }

}

namespace DocumentFile
{
    // The framework's JSON parser recurses once per nesting level, accumulates the integer part of a
    // number in an int64 and a decimal exponent in an int, all without overflow checks. A damaged
    // file must not crash the program or run into undefined behaviour, so text that could do either
    // is refused before parsing. Nothing the program writes comes near these limits.
    bool isSafeForFrameworkParser (const char* s) noexcept
    {
        constexpr int maxDepth = 64;
        constexpr size_t maxIntegerDigits = 18;
        constexpr size_t maxExponentDigits = 9;

        int depth = 0;
        char prev = 0, prevPrev = 0;

        for (size_t i = 0; s[i] != 0;)
        {
            const char c = s[i];

            if (c == '"' || c == '\'')
            {
                // The string's plain run in one library scan (the curves are megabytes of it).
                const char stops[] = { c, '\\', 0 };

                for (++i; s[i] != 0 && s[i] != c;)
                {
                    if (s[i] == '\\')
                        i += s[i + 1] != 0 ? 2 : 1;
                    else
                        i += std::strcspn (s + i, stops);
                }

                if (s[i] != 0)
                    ++i;

                prevPrev = prev;
                prev = c;
                continue;
            }

            if (isAsciiDigit (c))
            {
                size_t run = 0;

                while (isAsciiDigit (s[i]))
                {
                    ++run;
                    ++i;
                }

                const bool afterExponentMark = prev == 'e' || prev == 'E'
                                            || ((prev == '+' || prev == '-') && (prevPrev == 'e' || prevPrev == 'E'));

                // Digits after a decimal point go to the double reader, which stops counting at 18.
                if (prev != '.' && run > (afterExponentMark ? maxExponentDigits : maxIntegerDigits))
                    return false;

                prevPrev = prev;
                prev = '0';
                continue;
            }

            if (c == '-')
            {
                // The parser takes whatever follows a minus sign as the first digit, so "-." or "-x"
                // followed by digits would overflow it.
                size_t k = i + 1;

                while (isAsciiBlank (s[k]))
                    ++k;

                if (! isAsciiDigit (s[k]))
                    return false;
            }
            else if (c == '[' || c == '{')
            {
                if (++depth > maxDepth)
                    return false;
            }
            else if (c == ']' || c == '}')
            {
                if (depth > 0)
                    --depth;
            }

            prevPrev = prev;
            prev = c;
            ++i;
        }

        return true;
    }

    bool isValidUtf8 (const void* data, size_t size) noexcept
    {
        return size == 0 || (data != nullptr && isValidUtf8WithoutNul (static_cast<const juce::uint8*> (data), size));
    }

    std::optional<juce::String> decodeText (const void* data, size_t size, size_t maxSize)
    {
        if (size > maxSize || (data == nullptr && size != 0))
            return std::nullopt;

        auto* bytes = static_cast<const juce::uint8*> (data);

        // The framework's file loader decodes UTF-16 with a byte-order mark; so does this reader.
        if (size >= 2 && ((bytes[0] == 0xfe && bytes[1] == 0xff) || (bytes[0] == 0xff && bytes[1] == 0xfe)))
            return juce::String::createStringFromData (bytes, static_cast<int> (size));

        if (size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf)
        {
            bytes += 3;
            size -= 3;
        }

        if (! isValidUtf8WithoutNul (bytes, size))
            return std::nullopt;

        if (size == 0)
            return juce::String();

        return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), static_cast<int> (size));
    }

    juce::String textOf (const juce::var& v)
    {
        if (v.isString() || v.isInt() || v.isInt64() || v.isDouble() || v.isBool())
            return v.toString();

        return {};
    }

    int intOf (const juce::var& v) noexcept
    {
        if (v.isInt())
            return static_cast<int> (v);

        if (v.isInt64())
            return saturatedInt (static_cast<juce::int64> (v));

        if (v.isDouble())
        {
            const auto d = static_cast<double> (v);

            if (! std::isfinite (d))
                return 0;

            if (d >= static_cast<double> (std::numeric_limits<int>::max()))
                return std::numeric_limits<int>::max();

            if (d <= static_cast<double> (std::numeric_limits<int>::min()))
                return std::numeric_limits<int>::min();

            return static_cast<int> (d);
        }

        if (v.isString())
            return intFromText (v.toString());

        return 0;
    }

    void appendJsonString (std::string& out, const juce::String& text)
    {
        out += '"';

        for (auto p = text.getCharPointer(); ! p.isEmpty();)
        {
            const auto cp = static_cast<juce::uint32> (p.getAndAdvance());

            switch (cp)
            {
                case '"':   out += "\\\""; break;
                case '\\':  out += "\\\\"; break;
                case '\b':  out += "\\b"; break;
                case '\f':  out += "\\f"; break;
                case '\n':  out += "\\n"; break;
                case '\r':  out += "\\r"; break;
                case '\t':  out += "\\t"; break;

                default:
                    if (cp < 0x20 || (cp >= 0xd800 && cp <= 0xdfff))
                        appendEscapedUnit (out, cp);
                    else if (cp > 0x10ffff)
                        appendEscapedUnit (out, 0xfffd);
                    else
                        appendUtf8 (out, cp);
                    break;
            }
        }

        out += '"';
    }

    Outcome replaceFile (const juce::File& target, const std::function<bool (juce::FileOutputStream&)>& write)
    {
        bool noSpaceReported = false, volumeFull = false;

        const bool written = [&]
        {
            juce::TemporaryFile temp (target, juce::TemporaryFile::useHiddenFile);

            {
                juce::FileOutputStream out (temp.getFile(), 16384);

                // Asked while the temporary file still holds what reached the disk: a short write
                // reports no error of its own, but leaves the volume without room.
                const auto failedHere = [&]
                {
                    noSpaceReported = saysNoSpace (out.getStatus());
                    volumeFull = temp.getFile().getParentDirectory().getBytesFreeOnVolume() < fullVolumeBytes;
                    return false;
                };

                if (! out.openedOk() || ! write (out))
                    return failedHere();

                // The last buffer reaches the disk only here, so a full disk often shows only now. The
                // stream's flush drops the outcome of that write and records an error only when no byte
                // at all could be written; a short write shows in the file's size alone.
                out.flush();

                if (out.getStatus().failed() || temp.getFile().getSize() != out.getPosition())
                    return failedHere();
            }

            return temp.overwriteTargetFileWithTemporary();
        }();

        if (written)
            return Outcome::written;

        return noSpaceReported || volumeFull ? Outcome::diskFull : Outcome::failed;
    }

    bool replaceFileVia (const juce::File& target, const std::function<bool (juce::FileOutputStream&)>& write)
    {
        return replaceFile (target, write) == Outcome::written;
    }
}
