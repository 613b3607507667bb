/*
 * Renders the guide windows off screen and saves them as PNG files. The steps are walked in order
 * and each is evaluated once against the context, then painted twice, first unconfirmed and then
 * confirmed. A failed save is noted and the loop goes on, so the written and error lists together
 * hold two entries per step.
 */
#include "shell/GuideShots.h"

#include "core/Utf8.h"
#include "guide/AutoGuideContent.h"
#include "guide/flow/AutoChoices.h"
#include "shell/ScreenShots.h"

juce::Image GuideShots::picture (const AutoFlow::Step& step, const AutoFlow::Verdict& verdict, bool confirmed)
{
    // Until the step is confirmed a default verdict stands in, so neither the window nor the
    // buttons chosen from its state reveal the check's result.
    const auto shown = confirmed ? verdict : AutoFlow::Verdict {};
    const auto& steps = AutoFlow::steps();
    AutoGuideContent content (step, AutoFlow::indexOf (juce::String::fromUTF8 (step.key)), static_cast<int> (steps.size()), shown,
                              AutoFlow::guideButtons (step, shown.state, confirmed), {}, {}, {});
    const auto size = AutoGuideContent::sizeFor ({ 0, 0, 1440, 900 });
    content.setSize (size.getWidth(), size.getHeight());
    return content.createComponentSnapshot (content.getLocalBounds(), true, 1.0f);
}

juce::StringArray GuideShots::write (const juce::File& folder, const AutoFlow::Context& context, juce::StringArray& errors)
{
    juce::StringArray written;
    const auto& steps = AutoFlow::steps();

    for (size_t i = 0; i < steps.size(); ++i)
    {
        const auto& step = steps[i];
        // Counted from 1 and padded to two digits: index 0 gives guide-01.png and
        // guide-01-check.png.
        const auto number = juce::String (static_cast<int> (i) + 1).paddedLeft ('0', 2);
        const auto verdict = AutoFlow::evaluate (step, context);

        for (const bool confirmed : { false, true })
        {
            const auto file = folder.getChildFile ("guide-" + number + (confirmed ? "-check" : "") + ".png");
            if (ScreenShots::writePng (picture (step, verdict, confirmed), file))
                written.add (file.getFileName());
            else
                errors.add (u8 ("화면 그림을 저장할 수 없습니다: ") + file.getFullPathName());
        }
    }

    return written;
}
