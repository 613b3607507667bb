/*
 * Turns fixed texts and the menu help into the list of chapters that the panel shows, as data
 * only: a chapter is a title and a run of blocks made by the ManualPanel factories, and their
 * order here is their order on the page. The written chapters carry their number inside the title
 * text, while later chapters take theirs from the size of the list at that moment. buildChapters
 * joins both kinds, so a new written chapter means renumbering the typed titles but not the
 * per-screen ones. Figures and screen pictures are only named here, by number or by key, and are
 * resolved when the page is prepared and drawn.
 */
#include "help/ManualPanel.h"

#include "core/Utf8.h"
#include "help/MenuHelp.h"

// The manual's content: the seven chapters that teach the work, one chapter per measuring screen made
// from its help, and the troubleshooting chapter; the buttons each screen's picture explains and the
// screens' worked examples.

namespace
{
// The order of the per-screen chapters.
const char* const manualChapterIds[] = {
    "device", "channels", "xover", "reflevel", "soundmeter", "pinknoise", "levelmatch", "lr_level", "imaging",
    "dashpos", "channelcenter", "sweep", "xoveralign", "delay_calc", "scope", "rta", "target", "spl",
    "eq_recommend", "liveeq", "waterfall", "spectrogram", "acoustics", "thd", "distortion", "impedance", "session",
    nullptr
};

// Converts the literals one by one and keeps their order, which matters because a Steps block
// stores no numbers: the page numbers its items by position. To insert a step, add a string at its
// place and leave digits out of the text.
juce::StringArray lines (std::initializer_list<const char*> texts)
{
    juce::StringArray result;
    for (const auto* text : texts)
        result.add (u8 (text));
    return result;
}

using Panel = ManualPanel;

// The "1." is part of the text, so it has to agree with this chapter's place in the initial list
// in buildChapters. The figure numbers run from 0 to 6 through the written chapters in reading
// order, with 0 and 1 here; they are plain integers passed on to ManualFigures, so its numbering
// and these calls have to change together.
Panel::Chapter gettingStarted()
{
    return { u8 ("1. 시작하기"), {
        Panel::title (u8 ("시작하기 -- 처음 한 번만 읽으면 되는 장")),
        Panel::paragraph (u8 ("이 프로그램은 차 안에서 실제로 나는 소리를 마이크로 재서, 그 상태를 숫자와 그래프로 보여주고 어디를 얼마나 고쳐야 하는지 알려줍니다. "
                              "귀로만 튜닝하면 할 때마다 결과가 달라지지만, 정해 둔 기준에 맞춰 재면 어제 한 작업과 오늘 한 작업을 같은 잣대로 비교할 수 있습니다.")),
        Panel::heading (u8 ("준비물")),
        Panel::steps (lines ({
            "이 프로그램이 설치된 노트북 (Linux, JACK 또는 ALSA로 소리를 내고 받을 수 있으면 됩니다).",
            "노트북의 소리를 차로 보내고 마이크 소리를 노트북으로 되받는 오디오 인터페이스. JACK으로 쓸 수 있는 USB 오디오 인터페이스를 권장합니다.",
            "측정 마이크. 계측용 마이크를 쓰세요. 노래방 마이크나 화상 통화용 마이크는 제품마다 특성이 너무 달라 측정에 쓸 수 없습니다.",
            "인터페이스 출력을 차의 AUX 또는 헤드유닛 입력에 잇는 케이블.",
            "가능하면 음향 교정기(94 dB SPL). 정확한 절대 음압(dB SPL)을 재려면 필요하고, 없어도 상대 비교는 됩니다." })),
        Panel::figureBlock (0),
        Panel::heading (u8 ("작업 순서")),
        Panel::paragraph (u8 ("메뉴는 아래 순서대로 쓰도록 만들어져 있습니다. 뒤 단계를 앞 단계보다 먼저 하면, 나중에 앞 단계를 건드리는 순간 그 뒤에 맞춘 값이 전부 다시 틀어집니다.")),
        Panel::figureBlock (1),
        Panel::example (u8 ("처음 세팅 예시\n"
                            "장치: JACK, 48 kHz, 버퍼 512 샘플\n"
                            "기준 레벨: 출력 기준 -20 dBFS, 목표 음압 85 dB SPL, 입력 목표 -18 dBFS\n"
                            "채널: 트위터 L/R, 미드 L/R, 서브 -- 실제로 달린 것만 켭니다\n"
                            "크로스오버: 트위터 HPF 2.5 kHz LR24, 미드 LPF 2.5 kHz LR24, 서브 LPF 80 Hz LR24\n"
                            "이 값들은 출발점일 뿐이며, 측정을 보고 차에 맞게 고칩니다.")),
        Panel::note (u8 ("측정하는 동안 시동, 에어컨, 창문을 끄고(닫고) 차 안에 아무도 없게 하세요. 한 사람이 타고 내리기만 해도 중저역이 1~2 dB 움직입니다.")),
    } };
}

// The stage count 19 is written out in the introduction, in the description of the stage buttons,
// in a heading and in the list itself, so a change to the guided sequence touches all of them.
Panel::Chapter autoMode()
{
    // The stage list is one paragraph with typed numbers and line feeds, not a Steps block, so it
    // is drawn as close-set text without number discs. In the sample instructions the delay and
    // the distance belong together: 2.40 ms at 343 m/s is 0.823 m, shown as 82.3 cm. Change one
    // and the other must follow.
    return { u8 ("2. AUTO 모드로 따라 하기"), {
        Panel::title (u8 ("순서를 앱이 안내합니다")),
        Panel::paragraph (u8 ("시작하면 AUTO 모드와 수동 모드를 고르는 창이 뜹니다. 수동 모드는 왼쪽 메뉴에서 측정을 자유롭게 고르고, "
                              "AUTO 모드는 카오디오 세팅 순서 19단계를 처음부터 끝까지 안내합니다. 왼쪽 단계 레일 아래의 'AUTO' 버튼으로 언제든 다시 시작할 수 있습니다.")),
        Panel::paragraph (u8 ("순서가 중요한 이유: 단계들은 서로 기대어 있습니다. 타임 얼라인먼트가 틀린 채로 잰 응답에는 실제로 없는 딥이 보이고, "
                              "그 딥을 채운 EQ는 정렬을 바로잡는 순간 틀린 값이 됩니다. 마찬가지로 크로스오버를 걸기 전에 전 대역 신호를 내면 그 자리에서 트위터가 망가질 수 있습니다. "
                              "AUTO 모드는 이 순서를 지킵니다.")),
        Panel::title (u8 ("단계마다 무엇이 뜨는가")),
        Panel::paragraph (u8 ("단계마다 안내 창이 열려 무엇을 왜 하는지, 어떤 값에서 시작하는지 알려주며, 필요한 곳에는 그림이 있습니다. "
                              "'이 화면으로 이동'을 누르면 측정 화면으로 바로 갑니다. 아래에는 진행 막대가 남아 지금 단계와 마지막 판정(초록, 노랑, 빨강)을 보여주고, "
                              "'전체 단계' 버튼은 19단계를 한눈에 보여주며 어느 단계로든 건너가게 합니다.")),
        Panel::title (u8 ("측정이 끝나면 DSP에 넣을 값을 알려줍니다")),
        Panel::paragraph (u8 ("AUTO 모드의 핵심입니다. 그래프를 해석하게 하는 대신, 앱이 결과를 직접 읽고 판정해서 채널 이름과 숫자로 지시합니다.")),
        Panel::example (u8 ("실제로 나오는 안내 예시\n"
                            "기준(가장 먼 유닛) 서브우퍼 센터 -- 지연 0 ms 그대로\n"
                            "프런트 왼쪽 트위터 -- DSP 지연 2.40 ms 입력 (거리 차 82.3 cm)\n"
                            "프런트 왼쪽 미드우퍼 -- 극성 반대, DSP에서 이 채널 극성 반전\n"
                            "프런트 오른쪽 트위터 -- DSP 게인 -2.7 dB\n"
                            "왼쪽이 더 큽니다 -- DSP에서 왼쪽 그룹을 3.4 dB 내리세요")),
        Panel::paragraph (u8 ("필수 단계가 통과하지 못하면 안내 창이 판정과 고칠 점을 보여줍니다. 극성이 아직 반대인 채널, 60 dB SPL이 넘는 실내 소음, 마이크 입력이 없는 장치 같은 것입니다. "
                              "그때 창은 그 단계의 화면을 열어 바로 고치게 하거나, '나중에 (필수 단계)'로 일단 다음 단계로 넘어가게 합니다. "
                              "필수가 아닌 단계는 '건너뛰기'로 넘어갈 수 있습니다. 통과나 주의 판정 뒤에는 '다음 단계로'가 다음 단계로 넘어가고, "
                              "'이 화면에서 고치기'(통과면 '이 화면에 머무르기')는 그 단계에 남아 고치게 합니다.")),
        Panel::title (u8 ("19단계")),
        Panel::paragraph (u8 ("1. 시작 전 — DSP를 백지 상태로 (EQ 평탄, 지연 0, 게인 동일)\n"
                              "2. 마이크와 인터페이스 선택\n"
                              "3. 기준 레벨 정하기\n"
                              "4. 차 안 소음 확인\n"
                              "5. 시스템 구성 선택\n"
                              "6. 크로스오버 먼저 걸기\n"
                              "7. 마이크를 유닛 앞으로 (30 cm, 축 위)\n"
                              "8. 채널별 극성 확인\n"
                              "9. 유닛별 소리 확인 (문제가 있으면 6단계로)\n"
                              "10. 마이크를 청취 위치로 (헤드레스트 가운데, 귀 높이)\n"
                              "11. 채널별 레벨 측정과 매칭\n"
                              "12. 채널별 목표 맞추기\n"
                              "13. 타임 얼라인먼트\n"
                              "14. 채널별 좌우 센터 확인\n"
                              "15. 크로스오버 합 확인\n"
                              "16. 좌/우 비교\n"
                              "17. EQ 보정\n"
                              "18. 핑크노이즈로 청감 확인\n"
                              "19. 최종 검증과 리포트")),
        Panel::note (u8 ("AUTO 모드는 측정 버튼을 대신 누르지 않습니다. 어느 화면에서 무엇을 할지 말해 주고, 결과를 읽고, 다음에 할 일을 알려줍니다. "
                         "채널을 고르고 시작을 누르는 것은 여전히 사람이 합니다. 차 안에서 무엇이 들리는지는 사람만 알기 때문입니다.")),
    } };
}

// The troubleshooting chapter refers to the three-point rule by the name used in this chapter's
// heading, so rename them together.
Panel::Chapter microphone()
{
    return { u8 ("3. 마이크 설치"), {
        Panel::title (u8 ("마이크를 어디에, 어떻게 두는가")),
        Panel::paragraph (u8 ("차 실내는 좁고 반사가 많아서 마이크를 10 cm만 옮겨도 그래프의 중고역이 눈에 띄게 바뀝니다. "
                              "매번 같은 자리를 다시 잡는 것이 장비의 등급보다 결과에 더 중요합니다.")),
        Panel::figureBlock (2),
        Panel::heading (u8 ("3점 측정")),
        Panel::paragraph (u8 ("한 자리에서 한 번만 재면 그 자리의 반사(딥과 피크)가 실제 특성처럼 보입니다. 머리 위치를 중심으로 왼쪽 15 cm, 가운데, 오른쪽 15 cm에서 세 번 재고, "
                              "세 그래프에 공통으로 나타나는 것만 고치세요. 잰 뒤에는 마이크를 가운데 자리로 되돌리세요. "
                              "지연과 레벨은 늘 그 한 자리, 같은 방향에서 잰 값끼리만 비교됩니다.")),
        Panel::note (u8 ("한 자리에서만 깊게 파인 딥은 EQ로 채울 수 없습니다. 그곳에서는 소리가 서로 상쇄되고 있어서, 에너지를 더 넣으면 같은 비율로 더 상쇄될 뿐입니다. "
                         "이런 딥은 EQ가 아니라 스피커 위치, 각도, 타임 얼라인먼트의 문제입니다.")),
    } };
}

// The first text of a callout is more than a caption: it is passed to the capture as a label and
// later used to look up the mark on the picture, so it must match what the capture reports. A
// callout without a mark keeps its numbered line under the picture but gets no ring. The order of
// the callouts sets their numbers.
Panel::Chapter referenceLevels()
{
    // The "reflevel" key also stands in manualChapterIds, so this chapter and that screen's own
    // chapter draw from one stored picture. The reference values quoted here for the reset button
    // (-20 dBFS, 85 dB SPL, -18 dBFS) also appear in the setup example of the first chapter and
    // have to stay equal to it.
    return { u8 ("4. 레벨 기준 잡기"), {
        Panel::title (u8 ("출력 기준과 마이크 입력 기준")),
        Panel::paragraph (u8 ("측정값을 다시 쓰려면 신호를 얼마나 크게 틀었는지, 얼마나 민감하게 받았는지가 고정되어 있어야 합니다. "
                              "준비 › 기준 레벨 화면이 이 두 기준을 정합니다.")),
        Panel::shot ("reflevel", {
            { u8 ("기준 신호 재생"), u8 ("정해 둔 출력 레벨(dBFS)로 핑크노이즈를 재생합니다. 재생하는 동안 EQ와 크로스오버 미리듣기가 자동으로 꺼져 순수한 기준 신호가 나갑니다.") },
            { u8 ("마이크 모니터 시작"), u8 ("마이크 입력 레벨 미터를 켭니다. 입력 dBFS, 피크, 클리핑을 실시간으로 보여줍니다.") },
            { u8 ("마이크 보정"), u8 ("교정기 음압을 넣은 뒤 누르면 dBFS를 dB SPL로 바꾸는 오프셋을 계산해, 목표 대비 점수 › 차 전체, RTA, 응답 분석 › 종합에 바로 적용합니다.") },
            { u8 ("기본값으로"), u8 ("네 기준값을 기본값으로 되돌립니다 (-20 dBFS / 85 dB SPL / 94 dB SPL / -18 dBFS).") } }),
        Panel::figureBlock (3),
        Panel::heading (u8 ("순서")),
        Panel::steps (lines ({
            "'기준 신호 재생'으로 기준 신호를 냅니다.",
            "'마이크 모니터 시작'을 켜고, 인터페이스의 입력 게인 노브로 입력 레벨을 -18 dBFS 가까이 맞춥니다.",
            "교정기가 있으면 마이크에 끼우고, 기준기 음압(94 dB)을 맞춘 뒤 '마이크 보정'을 누릅니다.",
            "기준 신호를 다시 내고, 화면의 측정 SPL이 목표(예: 85 dB SPL)에 닿을 때까지 헤드유닛 볼륨을 올립니다.",
            "그 볼륨 위치를 사진으로 찍거나 적어 두세요. 이후 모든 측정이 그 위치를 전제로 합니다." })),
        Panel::example (u8 ("마이크 캘리브레이션 계산 예시\n"
                            "교정기를 끼웠을 때 입력이 -19.6 dBFS이고 교정기가 94.0 dB SPL이면\n"
                            "오프셋 = 94.0 - (-19.6) = +113.6 dB\n"
                            "나중에 -45.0 dBFS가 읽히면 -45.0 + 113.6 = 68.6 dB SPL입니다.")),
        Panel::note (u8 ("인터페이스의 입력 게인 노브를 조금이라도 돌리면 오프셋이 무효가 됩니다. 게인을 바꿨다면 다시 보정하세요.")),
    } };
}

Panel::Chapter readingGraphs()
{
    return { u8 ("5. 그래프 읽는 법"), {
        Panel::title (u8 ("좋은 응답과 나쁜 응답")),
        Panel::paragraph (u8 ("주파수 응답 그래프는 음높이마다 얼마나 크게 들리는지를 보여줍니다. 왼쪽이 저음, 오른쪽이 고음이며, 솟아오른 곳은 그 대역이 너무 세게 들린다는 뜻입니다. "
                              "평평한 선이 목표는 아닙니다. 차 안에서는 저음이 조금 올라가고 고음이 완만하게 내려가는 쪽이 자연스럽게 들리며, 그것이 목표 곡선입니다.")),
        Panel::figureBlock (4),
        Panel::heading (u8 ("무엇부터 고칠 것인가")),
        Panel::steps (lines ({
            "넓은 피크와 딥부터 고칩니다. 한 옥타브 이상 넓은 굴곡이 귀에 들리는 음색 차이를 만듭니다.",
            "좁고 깊은 딥은 대부분 그대로 둡니다. 위치를 바꿔야 하는 문제이며 EQ로 채울 수 없습니다.",
            "고역이 전체적으로 내려가 있으면 EQ 전에 트위터 각도와 크로스오버를 확인합니다.",
            "올리기보다 깎기를 먼저 씁니다. 올리면 앰프 헤드룸과 유닛 수명을 깎아 먹습니다." })),
        Panel::note (u8 ("한 번에 6 dB 넘게 보정해야 한다면 EQ 문제가 아니라 설치 문제(각도, 위치, 크로스오버, 위상)일 가능성이 큽니다.")),
    } };
}

// The 80 Hz and 2.5 kHz LR24 points repeat the setup example of the first chapter. Within this
// example, neighbouring units share a frequency and slope, as its last line asks, so move both
// sides of a crossover together.
Panel::Chapter crossovers()
{
    return { u8 ("6. 크로스오버 이해"), {
        Panel::title (u8 ("어느 유닛에 어느 대역을 줄 것인가")),
        Panel::paragraph (u8 ("트위터에 저음을 넣으면 트위터가 망가지고, 고음을 전부 미드에 맡기면 소리가 탁해집니다. "
                              "크로스오버는 주파수를 나눠 유닛마다 잘 내는 대역만 맡게 합니다.")),
        Panel::figureBlock (5),
        Panel::example (u8 ("2웨이 + 서브 구성 예시\n"
                            "서브: LPF 80 Hz, LR 24 dB/oct\n"
                            "미드: HPF 80 Hz + LPF 2.5 kHz, LR 24 dB/oct\n"
                            "트위터: HPF 2.5 kHz, LR 24 dB/oct\n"
                            "이웃한 두 유닛은 주파수, 슬로프, 필터 타입을 같게 맞춰야 합이 매끄럽습니다.")),
        Panel::note (u8 ("트위터의 HPF를 제조사 권장값보다 낮게 잡지 마세요. 완만한 슬로프(12 dB/oct)에서는 차단 주파수 아래로도 상당한 에너지가 들어갑니다.")),
    } };
}

// The worked delay uses the same speed of sound as the sample in the AUTO chapter: 1.35 - 0.65 =
// 0.70 m, and 0.70 / 343 = 0.00204 s, or 2.04 ms. The delay goes to the nearer speaker, because
// the farther one can't be made to arrive earlier.
Panel::Chapter timeAlignment()
{
    return { u8 ("7. 타임 얼라인먼트"), {
        Panel::title (u8 ("좌우 거리 차이를 시간으로 메우기")),
        Panel::paragraph (u8 ("국내 차량은 운전석이 왼쪽이어서 운전자가 왼쪽 스피커에 훨씬 가깝습니다. 두 스피커에서 같은 순간에 나온 소리가 귀에 다른 시간에 닿아 무대가 왼쪽으로 쏠립니다. "
                              "가까운 쪽을 늦춰 두 소리가 함께 도착하게 하는 것이 타임 얼라인먼트입니다.")),
        Panel::figureBlock (6),
        Panel::heading (u8 ("이 프로그램에서 하는 방법")),
        Panel::steps (lines ({
            "타임 › 타임 얼라인먼트 › 거리로 계산에 스피커마다 거리를 넣으면 지연(ms)이 바로 나옵니다.",
            "더 정밀하게는 타임 › 타임 얼라인먼트에서 스윕을 재생해 실제 도달 시간을 잽니다.",
            "절대 지연이 필요하면 출력을 입력에 직접 잇고 '루프백 보정'을 먼저 실행해 장비 자체의 왕복 지연을 뺍니다.",
            "나온 지연을 차량 DSP의 채널별 지연 설정에 넣습니다." })),
        Panel::example (u8 ("계산 예시\n"
                            "왼쪽 스피커까지 0.65 m, 오른쪽까지 1.35 m\n"
                            "차이 0.70 m, 음속 343 m/s, 지연 = 0.70 / 343 ≈ 2.04 ms\n"
                            "가까운 왼쪽 채널에 2.04 ms를 넣으면 두 소리가 함께 도착합니다.")),
    } };
}

// Takes its number from the caller because the count of chapters before it isn't fixed: a screen
// key without help adds no chapter. If all 27 keys have help, the number is 7 + 27 + 1 = 35.
Panel::Chapter troubleshooting (int number)
{
    return { juce::String (number) + ". " + u8 ("문제 해결"), {
        Panel::title (u8 ("자주 겪는 문제")),
        Panel::heading (u8 ("소리가 전혀 나오지 않습니다")),
        Panel::steps (lines ({
            "장치 · 마이크에서 출력 장치가 차에 실제로 연결된 인터페이스인지 확인합니다.",
            "헤드유닛의 입력 소스가 AUX 또는 외부 입력인지 확인합니다.",
            "기준 레벨 화면의 출력 기준이 -40 dBFS처럼 너무 낮게 잡혀 있지 않은지 확인합니다.",
            "실시간 보정이나 크로스오버 미리듣기가 켜진 채로 필터가 대역 전체를 깎고 있지 않은지 확인합니다." })),
        Panel::heading (u8 ("소리가 '따따따' 끊깁니다")),
        Panel::paragraph (u8 ("끊김은 버퍼 언더런입니다. 장치 · 마이크에서 버퍼 크기를 512나 1024로 올리면 대부분 해결됩니다. "
                              "노트북의 절전 기능이나 실행 중인 바이러스 검사도 원인이 되니, 측정하는 동안에는 절전을 끄고 다른 프로그램을 닫으세요.")),
        Panel::heading (u8 ("마이크 입력이 잡히지 않습니다")),
        Panel::steps (lines ({
            "장치 · 마이크에서 입력 장치와 입력 채널이 마이크가 꽂힌 단자와 맞는지 확인합니다.",
            "콘덴서 마이크라면 인터페이스의 +48V 팬텀 전원을 켭니다.",
            "먼저 기준 레벨 화면의 '마이크 모니터 시작'으로 입력 레벨이 움직이기는 하는지 확인합니다." })),
        Panel::heading (u8 ("SPL 숫자가 실제와 다릅니다")),
        Panel::paragraph (u8 ("마이크를 보정하지 않았거나, 보정한 뒤 인터페이스의 입력 게인을 건드린 것입니다. 기준 레벨 화면에서 다시 보정하세요. "
                              "교정기가 없으면 믿을 만한 소음계를 마이크 옆에 두고 핑크노이즈를 재생한 뒤, 소음계 값을 기준값으로 넣습니다.")),
        Panel::heading (u8 ("측정할 때마다 그래프가 달라집니다")),
        Panel::paragraph (u8 ("마이크 위치, 헤드유닛 볼륨, 입력 게인 중 하나가 바뀌었을 가능성이 가장 큽니다. 이 셋을 고정하는 것이 기준 레벨 화면과 3점 측정 규칙의 목적입니다. "
                              "창문이 열렸는지, 몇 사람이 탔는지, 시동이 걸렸는지도 결과를 바꿉니다.")),
        Panel::note (u8 ("장치(인터페이스)나 샘플레이트를 바꾸면 타임 얼라인먼트의 루프백 보정과 마이크 보정이 모두 무효가 됩니다. 측정 전에 둘 다 다시 하세요.")),
    } };
}
} // namespace

// Has to run before the contents buttons are made, since the constructor creates one button per
// chapter and ties it to the chapter's index. The list is assigned first and then extended, so a
// repeated call would rebuild it instead of appending duplicates.
void ManualPanel::buildChapters()
{
    // This order must match the numbers typed into the titles, 1 to 7.
    chapters = { gettingStarted(), autoMode(), microphone(), referenceLevels(), readingGraphs(), crossovers(), timeAlignment() };

    // Walks the array up to its closing nullptr, so that entry must stay last; a key placed after
    // it would not be reached.
    for (const auto* const* key = manualChapterIds; *key != nullptr; ++key)
    {
        const auto* help = findMenuHelp (*key);
        // A skipped key leaves no gap in the numbering, because the next number is taken from the
        // list and not from the position in the array.
        if (help == nullptr)
            continue;

        // The first screen chapter finds seven entries and becomes "8. ...". The numbered form is
        // the text of the contents button; the title block added next carries the bare help title.
        Chapter chapter { juce::String (static_cast<int> (chapters.size()) + 1) + ". " + help->title, {} };
        chapter.blocks.push_back (title (help->title));
        // The key does double duty: it tells the capture which screen to picture and is the name
        // under which the picture is stored and found again.
        chapter.blocks.push_back (shot (*key, menuControls (*key)));

        // The parser returns a fresh vector that lives until the loop ends, so its blocks can be
        // moved out instead of copied.
        for (auto& block : parseHelpText (help->text.toRawUTF8()))
            chapter.blocks.push_back (std::move (block));

        // The example comes after the help text, and a screen without one gets no box, since an
        // Example block with empty text would still draw its heading and frame.
        if (const auto text = menuExample (*key); text.isNotEmpty())
            chapter.blocks.push_back (example (text));

        chapters.push_back (std::move (chapter));
    }

    // The size is read before the chapter is added, hence the + 1.
    chapters.push_back (troubleshooting (static_cast<int> (chapters.size()) + 1));
}
