#include "shell/KoreanFonts.h"

#include <FontData.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::Typeface::Ptr load (const char* data, int size)
    {
        return juce::Typeface::createSystemTypefaceFor (data, static_cast<size_t> (size));
    }

    struct Faces
    {
        juce::Typeface::Ptr sans     = load (FontData::NanumGothic_ttf, FontData::NanumGothic_ttfSize);
        juce::Typeface::Ptr sansBold = load (FontData::NanumGothicBold_ttf, FontData::NanumGothicBold_ttfSize);
        juce::Typeface::Ptr mono     = load (FontData::NanumGothicCoding_ttf, FontData::NanumGothicCoding_ttfSize);
        juce::Typeface::Ptr monoBold = load (FontData::NanumGothicCodingBold_ttf, FontData::NanumGothicCodingBold_ttfSize);
    };

    // Fonts resolve their typeface through the default look and feel, whichever component draws
    // them, so the default one must serve the Nanum faces.
    struct DefaultLookAndFeel final : juce::LookAndFeel_V4
    {
        juce::Typeface::Ptr getTypefaceForFont (const juce::Font& f) override { return KoreanFonts::typefaceFor (f); }
    };

    // Lives until JUCE shuts down, so the typefaces are released while FreeType is still there.
    // JUCE deletes its shutdown objects newest first, so the holder is made after the Desktop and
    // goes before it: its destructor then takes its look and feel back from a living Desktop. Made
    // before the Desktop, it would go after it, and asking for the default look and feel would
    // create a second Desktop (and X window system) that nothing deletes.
    struct Holder final : juce::DeletedAtShutdown
    {
        Faces faces;
        DefaultLookAndFeel lookAndFeel;

        ~Holder() override
        {
            if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
                juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
            instance = nullptr;
        }

        static Holder& get()
        {
            if (instance == nullptr)
            {
                juce::Desktop::getInstance();
                instance = new Holder();
            }
            return *instance;
        }

        static inline Holder* instance = nullptr;
    };
}

bool KoreanFonts::isMonospaceName (const juce::String& name)
{
    return name == juce::Font::getDefaultMonospacedFontName()
        || name.equalsIgnoreCase ("Consolas")
        || name.containsIgnoreCase ("Mono")
        || name.containsIgnoreCase ("Coding");
}

juce::Typeface::Ptr KoreanFonts::typefaceFor (const juce::Font& font)
{
    const auto& f = Holder::get().faces;
    const bool bold = font.isBold();

    if (isMonospaceName (font.getTypefaceName()))
        return bold ? f.monoBold : f.mono;

    return bold ? f.sansBold : f.sans;
}

void KoreanFonts::installAsDefaults()
{
    juce::LookAndFeel::setDefaultLookAndFeel (&Holder::get().lookAndFeel);
    juce::Typeface::clearTypefaceCache();
}
