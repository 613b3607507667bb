// The capture mode: pictures of the screens, written without a window, for documentation. The
// program starts it with "--shot DIR [keys]" (Application.cpp) on a main component never shown.

#include "shell/MainComponent.h"

#include "core/Utf8.h"
#include "shell/Motion.h"

bool MainComponent::isSafeShotName (const juce::String& key)
{
    if (key.isEmpty() || key == "." || key == "..")
        return false;

    // No separators (so no absolute path and no way up), no leading "~" (JUCE reads it as the home
    // folder), no control characters.
    if (key.containsAnyOf ("/\\") || key.startsWithChar ('~'))
        return false;

    for (auto p = key.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;

    return true;
}

MainComponent::ShotReport MainComponent::writeShots (const juce::File& folder, const juce::StringArray& keys)
{
    ShotReport report;

    if (const auto made = folder.createDirectory(); made.failed() || ! folder.isDirectory())
    {
        report.errors.add (u8 ("캡처 폴더를 만들 수 없습니다: ") + folder.getFullPathName()
                           + (made.failed() ? " (" + made.getErrorMessage() + ")" : juce::String()));
        return report;
    }

    auto list = keys;

    if (list.isEmpty())
        for (const auto& stage : navigationTable())
            for (const auto& group : stage.groups)
                for (const auto& item : group.items)
                    list.add (item.screenKey);

    Motion::animationsEnabled = false;

    // The demonstration data belongs to screens still to come; what stays is where "demo" puts its
    // pictures.
    if (list.contains ("demo"))
    {
        list.removeString ("demo");
        list.add ("eq_recommend");
        list.add ("compare");
    }

    juce::PNGImageFormat png;

    for (const auto& key : list)
    {
        if (! isSafeShotName (key))
        {
            report.errors.add (u8 ("화면 키를 파일 이름으로 쓸 수 없어 건너뜁니다: \"") + key + "\"");
            continue;
        }

        showPanel (key == "assistant" ? juce::String ("sweep") : key);
        resized();

        const auto image = createComponentSnapshot ({ 0, 0, standardWidth, standardHeight }, true, 1.0f);
        const auto file = folder.getChildFile (key + ".png");

        juce::FileOutputStream out (file);
        bool ok = out.openedOk() && out.setPosition (0) && out.truncate().wasOk()
               && png.writeImageToStream (image, out);

        if (ok)
        {
            out.flush();
            ok = out.getStatus().wasOk();
        }

        if (ok)
            report.written.add (file.getFileName());
        else
            report.errors.add (u8 ("화면 그림을 저장할 수 없습니다: ") + file.getFullPathName());
    }

    return report;
}
