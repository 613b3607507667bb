/*
 * Gives the texts JUCE draws itself a Korean version: a translation table held as a string
 * literal, and the call that parses it and makes it current. A text without an entry appears as
 * JUCE wrote it.
 */
#include "shell/Translations.h"

// Each left side has to equal JUCE's own text to the letter, or the entry is never found. FLNM
// must survive in the translation, because JUCE puts the file's name in its place.
const char* Translations::koreanTableText()
{
    // The TABLE delimiter is needed because several entries contain a bracket followed by a quote,
    // which would end a plain raw string.
    return u8R"TABLE(language: Korean
countries: kr

"Audio device type:" = "오디오 드라이버:"
"Device:" = "장치:"
"Output:" = "출력:"
"Input:" = "입력:"
"Sample rate:" = "샘플레이트:"
"Audio buffer size:" = "버퍼 크기:"
"Active output channels:" = "사용할 출력 채널:"
"Active input channels:" = "사용할 입력 채널:"
"Active MIDI inputs:" = "MIDI 입력:"
"MIDI Output:" = "MIDI 출력:"
"No MIDI inputs available" = "MIDI 입력 없음"
"(no audio input channels found)" = "(입력 채널이 없습니다)"
"(no audio output channels found)" = "(출력 채널이 없습니다)"
"Control Panel" = "제어판"
"Opens the device's own control panel" = "장치 제조사의 설정 창을 엽니다"
"Reset Device" = "장치 다시 열기"
"Resets the audio interface - sometimes needed after changing a device's properties in its custom control panel" = "오디오 인터페이스를 다시 엽니다. 제어판에서 설정을 바꾼 뒤 필요할 수 있습니다"
"Test" = "테스트음"
"Plays a test tone" = "확인용 테스트음을 재생합니다"
"Show advanced settings..." = "고급 설정 보기..."
"Error when trying to open audio device!" = "오디오 장치를 열 수 없습니다!"
"Bluetooth MIDI" = "블루투스 MIDI"
"Scan for bluetooth MIDI devices" = "블루투스 MIDI 장치 찾기"
"none" = "없음"
"OK" = "확인"
"Cancel" = "취소"
"Yes" = "예"
"No" = "아니오"

// JUCE's own file chooser, shown where neither zenity nor kdialog is installed: opening a file,
// and saving a session, a report or a CSV file (with its new-folder and overwrite questions)
"file:" = "파일:"
"Open" = "열기"
"Save" = "저장"
"New Folder" = "새 폴더"
"File already exists" = "같은 이름의 파일이 있습니다"
"There's already a file called: FLNM" = "이미 있는 파일입니다: FLNM"
"Are you sure you want to overwrite it?" = "덮어쓰시겠습니까?"
"Overwrite" = "덮어쓰기"
"Please enter the name for the folder" = "새 폴더의 이름을 입력하세요"
"Create Folder" = "폴더 만들기"
"Couldn't create the folder!" = "폴더를 만들 수 없습니다!"
"Go up to parent directory" = "상위 폴더로 이동"
"Home folder" = "홈 폴더"
"Desktop" = "바탕 화면"

// The menu of every text field (right click), and a list with nothing to choose
"Cut" = "잘라내기"
"Copy" = "복사"
"Paste" = "붙여넣기"
"Delete" = "삭제"
"Select All" = "모두 선택"
"Undo" = "실행 취소"
"Redo" = "다시 실행"
"(no choices)" = "(선택할 항목 없음)"
)TABLE";
}

void Translations::installKorean()
{
    // JUCE takes ownership of the object, so nothing deletes it here. fromUTF8() is needed because
    // juce::String's plain char constructor expects ASCII.
    juce::LocalisedStrings::setCurrentMappings (
        new juce::LocalisedStrings (juce::String::fromUTF8 (koreanTableText()), false));
}
