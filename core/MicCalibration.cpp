#include "core/MicCalibration.h"

#include "core/LevelText.h"
#include "core/ReferenceLevels.h"
#include "core/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

namespace
{
    constexpr float maxFrequency = 200000.0f;
    constexpr float maxDeviation = 60.0f;

    // JUCE's notion of white space for trimming: blank and the ASCII controls tab .. CR.
    bool isBlank (char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }
    bool isSeparator (char c) noexcept { return c == ' ' || c == '\t' || c == ',' || c == ';'; }
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    char toLowerAscii (char c) noexcept
    {
        return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c;
    }

    // The first occurrence of an ASCII needle (given in lower case) in [begin, end), ignoring case;
    // end when there is none. Byte-wise, so stray non-ASCII or invalid UTF-8 never matches or breaks it.
    const char* findIgnoringCase (const char* begin, const char* end, const char* lowerNeedle)
    {
        const std::string needle (lowerNeedle);
        return std::search (begin, end, needle.begin(), needle.end(),
                            [] (char a, char b) { return toLowerAscii (a) == b; });
    }

    bool startsWithIgnoringCase (const char* begin, const char* end, const char* lowerPrefix)
    {
        for (; *lowerPrefix != 0; ++begin, ++lowerPrefix)
            if (begin == end || toLowerAscii (*begin) != *lowerPrefix)
                return false;

        return true;
    }

    // For a number from_chars could not represent: whether it was too large rather than too small,
    // from the decimal position of its first significant digit plus its exponent.
    bool exceedsDoubleRange (const char* p, const char* end)
    {
        long long position = 0;
        bool significant = false;

        for (; p != end && isDigit (*p); ++p)
            if (significant || *p != '0')
            {
                if (significant)
                    ++position;
                significant = true;
            }

        if (p != end && *p == '.')
            for (++p; p != end && isDigit (*p) && ! significant; ++p)
            {
                --position;
                significant = *p != '0';
            }

        while (p != end && (isDigit (*p) || *p == '.'))
            ++p;

        long long exponent = 0;

        if (p != end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            const bool negative = p != end && *p == '-';

            if (p != end && (*p == '-' || *p == '+'))
                ++p;

            for (; p != end && isDigit (*p); ++p)
                exponent = std::min (exponent * 10 + (*p - '0'), 1000000000LL);

            if (negative)
                exponent = -exponent;
        }

        return position + exponent > 0;
    }

    // The number a token begins with (sign, digits with an optional point, an optional exponent), or
    // 0 when it does not begin with one. Independent of the C locale; a value beyond the float range
    // reads as an infinity, so the range checks reject it instead of it wrapping into something valid.
    float readLeadingNumber (const char* p, const char* end)
    {
        bool negative = false;

        if (p != end && (*p == '+' || *p == '-'))
        {
            negative = *p == '-';
            ++p;
        }

        const char* const start = p;
        std::size_t digits = 0;

        for (; p != end && isDigit (*p); ++p)
            ++digits;

        if (p != end && *p == '.')
            for (++p; p != end && isDigit (*p); ++p)
                ++digits;

        if (digits == 0)
            return 0.0f;

        if (p != end && (*p == 'e' || *p == 'E'))
        {
            auto q = p + 1;

            if (q != end && (*q == '+' || *q == '-'))
                ++q;

            if (q != end && isDigit (*q))
            {
                while (q != end && isDigit (*q))
                    ++q;

                p = q;
            }
        }

        double value = 0.0;
        const auto [stop, status] = std::from_chars (start, p, value);
        juce::ignoreUnused (stop);

        if (status == std::errc::result_out_of_range)
            value = exceedsDoubleRange (start, p) ? std::numeric_limits<double>::infinity() : 0.0;
        else if (status != std::errc())
            value = 0.0;

        const float magnitude = value > static_cast<double> (std::numeric_limits<float>::max())
                                    ? std::numeric_limits<float>::infinity()
                                    : static_cast<float> (value);

        return negative ? -magnitude : magnitude;
    }

    struct Reader
    {
        std::vector<std::pair<float, float>> points;
        float sensitivity = 0.0f;
        bool hasSensitivity = false;

        void readHeader (const char* begin, const char* end)
        {
            const char* p = findIgnoringCase (begin, end, "sens factor");

            if (p == end)
                return;

            p = std::find (p, end, '=');

            if (p != end)
                ++p;

            const char* valueEnd = findIgnoringCase (p, end, "db");

            while (p != valueEnd && isBlank (*p))
                ++p;

            const float value = readLeadingNumber (p, valueEnd);

            // An out-of-range figure is not a sensitivity anyone could show or use.
            sensitivity = std::isfinite (value) ? value : 0.0f;
            hasSensitivity = true;
        }

        void readData (const char* p, const char* end)
        {
            const char* tokens[2][2] {};
            int found = 0;

            while (p != end && found < 2)
            {
                while (p != end && isSeparator (*p))
                    ++p;

                if (p == end)
                    break;

                const char* tokenStart = p;

                while (p != end && ! isSeparator (*p))
                    ++p;

                tokens[found][0] = tokenStart;
                tokens[found][1] = p;
                ++found;
            }

            if (found < 2)
                return;

            const float f = readLeadingNumber (tokens[0][0], tokens[0][1]);
            const float d = readLeadingNumber (tokens[1][0], tokens[1][1]);

            // Checked on the stored float: a frequency that only rounds to 0 or 200 kHz is refused too.
            if (f > 0.0f && f < maxFrequency && std::abs (d) <= maxDeviation)
                points.emplace_back (f, 0.0f - d); // 0 - d, so a flat point reads +0 rather than -0
        }

        void readLine (const char* begin, const char* end)
        {
            while (begin != end && isBlank (*begin))
                ++begin;

            while (end != begin && isBlank (*(end - 1)))
                --end;

            if (begin == end)
                return;

            if (*begin == '*' || *begin == '#' || *begin == '"' || startsWithIgnoringCase (begin, end, "sens"))
                readHeader (begin, end);
            else
                readData (begin, end);
        }

        void readText (const char* p, const char* end)
        {
            while (p != end)
            {
                const char* lineEnd = std::find_if (p, end, [] (char c) { return c == '\n' || c == '\r'; });
                readLine (p, lineEnd);
                p = lineEnd == end ? end : lineEnd + 1;
            }
        }
    };

    // Only ASCII carries meaning in the format, so every other character becomes one byte that
    // matches nothing; this keeps the reader byte-wise even for UTF-16 files.
    std::string narrowUtf16 (const unsigned char* data, std::size_t numBytes, bool bigEndian)
    {
        std::string text;
        text.reserve (numBytes / 2);

        for (std::size_t i = 0; i + 1 < numBytes; i += 2)
        {
            const unsigned unit = bigEndian ? (static_cast<unsigned> (data[i]) << 8) | data[i + 1]
                                            : (static_cast<unsigned> (data[i + 1]) << 8) | data[i];
            text.push_back (unit < 0x80 ? static_cast<char> (unit) : static_cast<char> (0x80));
        }

        return text;
    }

}

juce::String MicCalibrationFile::notFoundMessage()
{
    return u8 ("파일을 찾을 수 없습니다.");
}

juce::String MicCalibrationFile::tooLargeMessage()
{
    return u8 ("보정 파일이 너무 큽니다. 마이크 보정 파일이 맞는지 확인하세요.");
}

juce::String MicCalibrationFile::noDataMessage()
{
    return u8 ("보정 데이터를 읽지 못했습니다. '주파수  dB' 두 열로 된 마이크 보정 파일인지 확인하세요.");
}

MicCalibrationParse MicCalibrationFile::parse (const void* bytes, std::size_t numBytes)
{
    MicCalibrationParse result;

    if (numBytes > maxBytes)
    {
        result.error = tooLargeMessage();
        return result;
    }

    std::string_view text;
    std::string narrow;

    if (bytes != nullptr && numBytes > 0)
    {
        const auto* data = static_cast<const unsigned char*> (bytes);
        text = std::string_view (static_cast<const char*> (bytes), numBytes);

        if (numBytes >= 2 && ((data[0] == 0xff && data[1] == 0xfe) || (data[0] == 0xfe && data[1] == 0xff)))
        {
            narrow = narrowUtf16 (data + 2, numBytes - 2, data[0] == 0xfe);
            text = narrow;
        }
        else if (numBytes >= 3 && data[0] == 0xef && data[1] == 0xbb && data[2] == 0xbf)
        {
            text.remove_prefix (3);
        }
    }

    Reader reader;

    // No text file holds a NUL, while almost any binary file does, and the rules for text alone
    // would find "points" in one (any line starting with a digit and holding a separator reads as
    // a point). Refusing it keeps a wrongly chosen file from silently bending every measurement.
    if (text.find ('\0') == std::string_view::npos)
        reader.readText (text.data(), text.data() + text.size());

    if (reader.points.size() < minPoints)
    {
        result.error = noDataMessage();
        return result;
    }

    // Stable, so points at one frequency keep the file's order and the same file always gives the
    // same curve.
    std::stable_sort (reader.points.begin(), reader.points.end(),
                      [] (const auto& a, const auto& b) { return a.first < b.first; });

    result.curve.frequencies.reserve (reader.points.size());
    result.curve.corrections.reserve (reader.points.size());

    for (const auto& [f, c] : reader.points)
    {
        result.curve.frequencies.push_back (f);
        result.curve.corrections.push_back (c);
    }

    result.ok = true;
    result.sensitivity = reader.sensitivity;
    result.hasSensitivity = reader.hasSensitivity;
    return result;
}

MicCalibrationParse MicCalibrationFile::parse (const juce::String& text)
{
    return parse (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

float MicCalibrationFile::correctionAt (const MicCalibrationCurve& curve, float f)
{
    const auto& freq = curve.frequencies;
    const auto& corr = curve.corrections;
    const auto n = std::min (freq.size(), corr.size());

    if (n < 2 || std::isnan (f))
        return 0.0f;

    if (f <= freq.front())
        return corr.front();

    if (f >= freq[n - 1])
        return corr[n - 1];

    const auto first = freq.begin();
    const auto i = static_cast<std::size_t> (std::lower_bound (first, first + static_cast<std::ptrdiff_t> (n), f) - first);

    const float logLow = std::log (freq[i - 1]);
    const float logHigh = std::log (freq[i]);

    // Equal frequencies make a step. Frequencies a few ulps apart can share one float logarithm,
    // which would divide by zero, so they step too.
    if (freq[i] <= freq[i - 1] || logHigh <= logLow)
        return corr[i - 1];

    const float t = std::clamp ((std::log (f) - logLow) / (logHigh - logLow), 0.0f, 1.0f);
    return corr[i - 1] + t * (corr[i] - corr[i - 1]);
}

juce::String MicCalibrationFile::rangeText (const std::vector<float>& ascendingFrequencies)
{
    if (ascendingFrequencies.empty())
        return {};

    const auto lowest = static_cast<double> (ascendingFrequencies.front());
    const auto highest = static_cast<double> (ascendingFrequencies.back());

    return LevelText::hertzRange (lowest, highest) + u8 ("  ·  ")
         + juce::String (static_cast<juce::int64> (ascendingFrequencies.size())) + u8 ("점");
}

//==============================================================================
MicCalibration& MicCalibration::instance()
{
    static MicCalibration calibration (ReferenceLevels::instance());
    return calibration;
}

MicCalibration::MicCalibration (ReferenceLevels& settingsToUse) : settings (settingsToUse) {}

bool MicCalibration::loadFromFile (const juce::File& file, juce::String& error)
{
    if (file.getFullPathName().isEmpty() || ! file.existsAsFile())
    {
        error = MicCalibrationFile::notFoundMessage();
        return false;
    }

    if (file.getSize() > static_cast<juce::int64> (MicCalibrationFile::maxBytes))
    {
        error = MicCalibrationFile::tooLargeMessage();
        return false;
    }

    // Read at most one byte past the limit: the file may have grown since it was measured, and a
    // device file reports no size at all.
    juce::MemoryBlock bytes;
    {
        juce::FileInputStream in (file);

        if (in.openedOk())
            in.readIntoMemoryBlock (bytes, static_cast<ssize_t> (MicCalibrationFile::maxBytes + 1));
    }

    auto parsed = MicCalibrationFile::parse (bytes.getData(), bytes.getSize());

    if (! parsed.ok)
    {
        error = parsed.error;
        return false;
    }

    const auto fullPath = file.getFullPathName();
    auto range = MicCalibrationFile::rangeText (parsed.curve.frequencies);

    {
        const std::lock_guard<std::mutex> guard (lock);
        curve = std::move (parsed.curve);
        path = fullPath;
        rangeText = std::move (range);
        sensitivity = parsed.sensitivity;
        sensitivityKnown = parsed.hasSensitivity;
    }

    settings.setMicCalPath (fullPath);
    return true;
}

void MicCalibration::clear()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        curve = {};
        path.clear();
        rangeText.clear();
        sensitivity = 0.0f;
        sensitivityKnown = false;
    }

    settings.setMicCalPath ({});
}

void MicCalibration::reloadFromSettings()
{
    const auto stored = settings.getMicCalPath();

    if (stored.isEmpty())
        return;

    // A hand-edited relative path names no file we could find reliably.
    juce::String ignored;

    if (! juce::File::isAbsolutePath (stored) || ! loadFromFile (juce::File (stored), ignored))
        settings.setMicCalPath ({});
}

float MicCalibration::correctionAt (float frequency) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return MicCalibrationFile::correctionAt (curve, frequency);
}

void MicCalibration::applyToSpectrum (std::vector<float>& spectrumDB, double sampleRate) const
{
    const auto bins = spectrumDB.size();

    if (bins < 2 || ! (sampleRate > 0.0))
        return;

    // One lock for the whole spectrum, not one per bin.
    const std::lock_guard<std::mutex> guard (lock);

    if (std::min (curve.frequencies.size(), curve.corrections.size()) < 2)
        return;

    const double binWidth = (sampleRate / 2.0) / static_cast<double> (bins - 1);

    for (std::size_t k = 1; k < bins; ++k)
        spectrumDB[k] += MicCalibrationFile::correctionAt (curve, static_cast<float> (static_cast<double> (k) * binWidth));

    spectrumDB[0] = spectrumDB[1];
}

bool MicCalibration::hasCurve() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return std::min (curve.frequencies.size(), curve.corrections.size()) >= 2;
}

MicCalibrationCurve MicCalibration::getCurve() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return curve;
}

juce::String MicCalibration::getPath() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return path;
}

juce::String MicCalibration::getFileName() const
{
    // Checked outside the lock: readers of the curve should not wait for the file system.
    const auto stored = getPath();

    if (stored.isEmpty() || ! juce::File::isAbsolutePath (stored))
        return {};

    const juce::File file (stored);
    return file.existsAsFile() ? file.getFileName() : juce::String();
}

juce::String MicCalibration::getRangeText() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return rangeText;
}

float MicCalibration::getSensitivity() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sensitivity;
}

bool MicCalibration::hasSensitivity() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return sensitivityKnown;
}
