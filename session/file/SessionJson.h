#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <vector>

// The session file's JSON read the way the framework's parser reads it (the same grammar, the same
// values and the same refusals), except for the curves: a string under "ir", "magDb" or
// "phaseDeg" that has no escape is not copied into a juce::String but kept as a CurveBlock, a
// place in the text, and its float32 block is decoded from there straight into floats. That keeps
// the load of a large session close to the cost of reading its bytes: no 100 MB of
// juce::String, no second copy of the text.
//
//   SessionJson::Tree tree;
//   if (SessionJson::parse (text, tree))       // text: NUL-terminated UTF-8, checked beforehand
//       SessionJson::decodeCurves (tree, ...);  // the blocks' floats, before the text goes
//
// The text must be valid UTF-8 without NUL bytes and pass DocumentFile::isSafeForFrameworkParser:
// the number reading is the framework's own and has its limits. Any thread; nothing is shared.
namespace SessionJson
{
    // A float32 block as it lies in the text (its characters between the quotes), and once decoded,
    // its floats (empty when the text is not a valid block, as Session::floatsFromBase64 reads it).
    // A var holding one is an object without properties: it is no juce::DynamicObject.
    class CurveBlock : public juce::ReferenceCountedObject
    {
    public:
        CurveBlock (const char* first, size_t count) noexcept : begin (first), length (count) {}

        const char* begin;
        size_t length;
        std::vector<float> floats;
        bool decoded = false;
    };

    struct Tree
    {
        juce::var root;
        std::vector<CurveBlock*> blocks;   // in the order of the text; owned by vars inside root
    };

    // False where the framework's JSON::parse would fail, or when the text holds no object or array.
    bool parse (const char* text, Tree& out);

    // The block held by the value, or null.
    CurveBlock* blockOf (const juce::var& value) noexcept;

    // A file's bytes in memory of their own, followed by a NUL. The whole pages that lie inside a
    // decoded curve are given back to the system (their bytes then read as zeros), so a load holds
    // the text and the floats at once only for the curve being decoded.
    class TextBuffer
    {
    public:
        explicit TextBuffer (size_t size);   // data() is null when the memory cannot be had
        ~TextBuffer();

        char* data() const noexcept    { return bytes; }
        size_t size() const noexcept   { return length; }

        void release (const char* first, size_t count) noexcept;

    private:
        char* bytes = nullptr;
        size_t length = 0;

        TextBuffer (const TextBuffer&) = delete;
        TextBuffer& operator= (const TextBuffer&) = delete;
    };

    // Decodes every block of the tree, side by side on ParallelTasks, giving each one's pages back to
    // `text` when given. Stops early (blocks left undecoded) once `cancelled` is set; `done` hears
    // the share of blocks decoded from whichever thread decoded one. False when memory ran out.
    bool decodeCurves (Tree& tree, TextBuffer* text, const std::atomic<bool>* cancelled,
                       const std::function<void (double)>& done);

    // Strict float32 block decoding, the rule of Session::floatsFromBase64, from `length` characters.
    std::vector<float> decodeBlock (const char* text, size_t length);
}
