/*
 * Holds the guide texts and the ordered step table of the guided mode, with the helpers that read
 * them. The table's row order is the flow itself: a row's index is its place in the recorded
 * states, and that index plus one is the number shown to the installer. Step lookup, the list of
 * failed required steps and the closing message all go through the same table, so they cannot
 * disagree about order or titles. The remaining helpers reduce measurements to a mean, a band
 * level or a delay spread, and tell a channel's side from the catalogue.
 */
#include "guide/flow/AutoFlow.h"

#include "core/Utf8.h"
#include "session/model/ChannelLevels.h"

#include <algorithm>
#include <cmath>

namespace AutoFlow
{
    namespace
    {
        // Guide texts. Numbers, units, screen names and instructions are what the installer acts
        // on; tests/guide holds the numbers each text must keep.
        const char* const prepGuide =
            "측정은 DSP가 아무것도 하지 않는 상태에서 시작해야 합니다. 예전 설정이 남아 있으면 모든 측정값이 스피커와 옛 설정을 합친 값이 되어, 뒤의 단계가 모두 어긋납니다.\n\n"
            "먼저 DSP 전용 소프트웨어에서:\n"
            "· 모든 채널의 EQ를 평탄하게(0 dB)\n"
            "· 모든 채널의 지연을 0 ms로\n"
            "· 모든 채널의 게인/레벨을 같게\n"
            "· 자동 보정·자동 타임 얼라인먼트 기능은 모두 끄기\n"
            "· 크로스오버는 그대로 두기 — 특히 트위터의 HPF는 반드시 걸려 있어야 합니다\n\n"
            "지금 DSP 상태를 다른 이름으로 저장해 두면, 문제가 생겼을 때 돌아갈 곳이 생깁니다.";

        const char* const deviceGuide =
            "측정 마이크가 연결된 오디오 인터페이스를 고르세요.\n\n"
            "· 드라이버: JACK을 먼저, 없으면 ALSA — 버퍼 512~1024\n"
            "· 샘플레이트: 48 kHz 권장 (차량 DSP와 같으면 더 좋습니다)\n"
            "· 입력 채널: 마이크가 꽂힌 번호로\n"
            "· 콘덴서 마이크라면 인터페이스의 48 V 팬텀 전원을 켜세요\n\n"
            "출력은 차 안으로 소리를 보내는 경로여야 합니다. 노트북 내장 스피커를 고르면 차가 아니라 노트북을 재게 됩니다.";

        // The calibrator fixes the offset in dB SPL = dBFS + offset. If its 94 dB SPL tone reads
        // -26 dBFS, the offset is 120 dB, and a later reading of -50 dBFS means 70 dB SPL. The -20
        // dBFS output reference leaves 20 dB up to full scale.
        const char* const reflevelGuide =
            "출력 기준과 마이크 감도를 먼저 정하세요. 이 두 값이 없으면 뒤의 모든 dB가 상대값이 되어 어제 잰 값과 비교할 수 없습니다.\n\n"
            "· 출력 기준: -20 dBFS 권장 — 음악의 피크를 위해 20 dB의 여유를 남깁니다\n"
            "· 마이크 보정: 캘리브레이터(1 kHz / 94 dB SPL)를 끼우고 보정 버튼을 누르세요\n"
            "· 보정 파일이 함께 오는 마이크(UMIK-1 등)는 그 파일을 불러오세요. 마이크 자체의 주파수 편차가 측정에서 빠집니다\n\n"
            "캘리브레이터가 없으면 절대 SPL은 포기하고 상대 측정만 합니다. 레벨 매칭·타임 얼라인먼트·EQ는 상대값만으로도 정확합니다.";

        // These limits are in dB(A), so they do not fit a reading taken with C or Z weighting.
        // That is why Context carries the weighting beside the level.
        const char* const noiseGuide =
            "측정은 신호가 소음보다 충분히 클 때만 믿을 수 있습니다. 지금 이 차에서 잴 수 있는지 확인하세요.\n\n"
            "· 엔진·공조·오디오를 끄고 문을 모두 닫으세요\n"
            "· 마이크를 청취 위치 근처에 두고 '시작'을 눌러 몇 초 지켜보세요\n\n"
            "배경 소음(A 가중, dB(A))이 40 dB(A) 이하면 좋은 조건, 50 dB(A) 이하면 측정 가능, 60 dB(A)를 넘으면 값을 믿기 어렵습니다.\n\n"
            "시끄럽다면 지하 주차장처럼 조용한 곳으로 옮기고, 비 오는 날·에어컨 실외기·공회전 중인 차 옆은 피하세요. 여기서 아낀 시간은 뒤의 모든 단계를 다시 하는 시간이 됩니다.";

        // The choice made here decides what sourcesOf counts as enabled and which channels get an
        // entry in the context's crossover map.
        const char* const channelsGuide =
            "이 차에 실제로 달린 유닛만 켜세요. 여기서 켠 채널을 뒤의 모든 단계가 잽니다.\n\n"
            "· 예: 프론트 3웨이 + 서브 — 프론트 좌/우의 트위터·미드레인지·미드우퍼, 그리고 서브우퍼\n\n"
            "DSP의 출력 번호와 유닛을 종이에 적어 두세요. 뒤에서 채널 이름과 dB 값을 알려 줄 때 바로 입력할 수 있습니다.";

        // This step has to stay ahead of the polarity and unit sweeps in the table, since a
        // full-band signal can damage a tweeter. The filters set on the screen are a preview, so
        // the text ends by having the same values entered in the DSP.
        const char* const xoverGuide =
            "소리를 내기 전에 크로스오버부터 거세요. 전대역 신호는 트위터를 그 자리에서 상하게 하므로, 측정보다 먼저입니다.\n\n"
            "출발점 (측정한 뒤 조정합니다):\n"
            "· 트위터: HPF 2.5~3.5 kHz, LR 24 dB/oct\n"
            "· 미드레인지: HPF 300~500 Hz / LPF 2.5~3.5 kHz, LR 24\n"
            "· 미드우퍼: HPF 60~80 Hz / LPF 300~500 Hz, LR 24\n"
            "· 서브우퍼: LPF 60~80 Hz, LR 24\n\n"
            "이웃한 두 유닛은 같은 주파수·슬로프·타입을 쓰세요. 다르면 합쳤을 때 매끄럽게 이어지지 않습니다.\n\n"
            "★ 같은 값을 DSP에도 넣으세요. 이 화면의 설정은 미리보기이고, 차는 DSP가 걸러 줍니다.";

        // The opening words promise two steps at this microphone position: polarity and unitcheck,
        // the rows that follow in the table. Putting another row between them, or moving either
        // one, makes the text wrong.
        const char* const micNearGuide =
            "다음 두 단계는 유닛마다 제대로 동작하는지 봅니다. 실내 반사가 섞이지 않도록 가까이에서 잽니다.\n\n"
            "· 유닛 정면 30 cm, 축 위에\n"
            "· 트위터는 돔의 가운데를 겨누세요\n"
            "· 마이크 스탠드를 쓰고 손으로 들지 마세요\n"
            "· 마이크와 케이블이 대시보드·시트·노트북에 닿지 않게 — 닿으면 구조 진동이 섞여 실제보다 이상한 결과가 나옵니다";

        const char* const polarityGuide =
            "채널을 하나씩 골라 스윕을 재생하고, 임펄스의 첫 피크가 위로 향하는지 확인하세요.\n\n"
            "· 결과 표에 정상 극성: 통과입니다\n"
            "· 역상: DSP에서 그 채널의 극성을 반전(위상 180°)하고 다시 재세요\n"
            "· 판정 불가: 신호가 소음에 묻혔습니다 — 출력을 올리거나 주변 소음을 줄이고 다시 하세요\n\n"
            "역상인 채널은 스피커 배선의 +/−가 바뀌었을 가능성이 큽니다. DSP에서 뒤집어도 되지만, 배선이 원인이라면 배선을 고치는 편이 낫습니다. 나중에 DSP를 초기화하면 다시 뒤집히기 때문입니다.";

        // The return button named in the last paragraph appears because this step's table row has
        // the back key "xover". guideButtons gives every back button that one crossover label, so
        // a back key to a different step would need its own wording there.
        const char* const unitcheckGuide =
            "채널마다 스윕을 재생하고 유닛이 무리 없이 소리를 내는지 확인하세요.\n\n"
            "· 대역 안에서 THD가 가파르게 오르는 곳이 있는지\n"
            "· 딸깍거림, 바람 새는 소리, 떨리는 소리(Rub & Buzz)가 있는지\n"
            "· 트위터에서 중저음이 새면 HPF가 너무 낮거나 슬로프가 너무 완만한 것입니다\n\n"
            "차 안에서 귀로도 들어 보세요. 그래프가 놓치는 트림 떨림은 귀가 먼저 찾습니다.\n\n"
            "문제가 있으면 아래의 크로스오버로 돌아가기 버튼을 눌러 크로스오버 주파수를 올리거나 슬로프를 가파르게 하고 이 단계를 다시 하세요. 없으면 다음 채널로 넘어가세요.";

        // The steps from here to the end share this position, because delays and levels taken
        // before and after a move cannot be compared. A step needing the microphone close to a
        // unit belongs before this row.
        const char* const micSeatGuide =
            "여기부터는 운전자가 실제로 듣는 소리를 잽니다. 마이크를 옮기세요.\n\n"
            "· 운전석 헤드레스트 가운데, 앉았을 때 귀 높이\n"
            "· 무지향 측정 마이크는 끝이 천장을 향하게 세웁니다 — 차 안의 모든 스피커가 마이크에 같은 각도로 닿아, 유닛마다 같은 조건으로 잽니다\n"
            "· 문과 창문은 닫고, 공조와 엔진은 끄고, 차 안의 사람은 되도록 적게\n\n"
            "★ 모든 단계가 끝날 때까지 마이크의 위치와 방향을 바꾸지 마세요. 몇 cm만 옮겨도 앞서 잰 지연과 레벨을 비교할 수 없게 됩니다.";

        // Matching works downwards: of two units at 84 and 80 dB, the first loses 4 dB and the
        // second is left alone, which keeps its headroom.
        const char* const levelmatchGuide =
            "채널을 하나씩 재생해 청취 위치에서 각각의 레벨을 재고 유닛 사이의 균형을 맞춥니다.\n\n"
            "★ 큰 쪽을 내리고, 작은 쪽을 올리지 마세요. 올리면 헤드룸이 줄고 왜율이 늘어납니다.\n\n"
            "측정이 끝나면 채널마다 DSP에 넣을 값을 계산해 줍니다.";

        // The 85 points are plain text, not computed from the scoring, so a changed pass mark has
        // to be carried over by hand. The second paragraph defends this step's place ahead of time
        // alignment; reordering the table would contradict it.
        const char* const chtargetGuide =
            "크로스오버가 걸린 상태에서 유닛마다 자기 대역 안의 음색을 맞춥니다.\n\n"
            "타임 얼라인먼트보다 먼저인 이유: 유닛 하나만 울리면 겹치는 대역이 없어 타이밍 오차로 생기는 딥이 섞이지 않고, 곡선에는 유닛과 차 실내만 보입니다. EQ는 위상도 움직이므로 정렬을 먼저 하면 EQ가 그것을 흐트러뜨립니다 — 음색 먼저, 타이밍은 그다음입니다.\n\n"
            "방법:\n"
            "· (1) 채널 버튼을 눌러 고르세요(체크 표시가 나타납니다). 채널을 하나만 골랐다면 출력 칸에 그 유닛이 연결된 출력을 맞추세요\n"
            "· (2) \"핑크노이즈 재생\"을 누르세요. 약 1초 뒤 점수가 자리 잡습니다\n"
            "· (3) 아래 목록대로 DSP에서 그 채널의 밴드를 올리거나 내리세요. 바꾸는 즉시 점수가 움직입니다\n"
            "· (4) 85점을 넘으면 다음 항목으로 넘어가세요\n\n"
            "묶음으로도 재세요: 두 개 이상 고른 채널은 함께 울립니다. 하나씩 맞춘 유닛도 함께 울리면 겹치는 대역에서 더해져 다르게 들릴 수 있습니다. 왼쪽 유닛 전체를 한 번, 오른쪽 유닛 전체를 한 번 재고 두 점수가 비슷한지 확인하세요.\n\n"
            "★ 점수는 유닛의 크로스오버 안쪽만 봅니다. 트위터가 100 Hz에서 조용한 것은 정상이고 감점되지 않습니다.\n\n"
            "★ 전체 레벨이 높거나 낮은 것은 감점되지 않고 음색만 봅니다. EQ를 많이 만지면 레벨이 움직였을 수 있으니 뒤에 레벨 매칭을 다시 확인하세요.\n\n"
            "★ 부스트는 되도록 +3 dB 안에서. 그 이상이 필요하면 EQ가 아니라 유닛 위치나 크로스오버의 문제입니다.";

        // The farthest unit keeps delay 0 and the others wait for it. With arrivals at 6.2 ms and
        // 4.7 ms, the nearer unit gets 1.5 ms of added delay.
        const char* const timealignGuide =
            "가장 먼 유닛을 기준(지연 0)으로 두고, 가까운 유닛에 그 차이만큼 지연을 주어 모든 소리가 함께 도착하게 합니다.\n\n"
            "· 채널을 하나씩 스윕으로 재세요. 순서는 상관없습니다\n"
            "· 가장 먼 채널을 기준으로 잡고, 나머지 채널마다 더할 지연을 알려 줍니다\n"
            "· 그 값을 DSP에 넣은 뒤 한 번 더 재서, 모든 채널의 도달 시간이 비슷해졌는지 확인하세요\n\n"
            "두 번 확인하세요: 한 번은 스윕으로, 한 번은 실시간 분석 화면의 전달 함수(핑크노이즈)로. 두 값이 비슷하면 믿을 수 있고, 차이가 크면 마이크가 움직였거나 주변이 시끄러운 것입니다.\n\n"
            "※ EQ보다 먼저여야 합니다. 타이밍이 어긋난 응답에는 실제로 없는 딥이 보이고, 그것을 EQ로 메우면 정렬 뒤에 모두 다시 해야 합니다.";

        const char* const chcenterGuide =
            "매치드 필터로, 한 채널이 지금의 좌/우 출력 배선 그대로 정말 가운데에서 들리는지 확인합니다. 타임 얼라인먼트는 마이크에서의 도달 시간을 맞추고, 이 단계는 채널 자체가 한쪽으로 기우는지 봅니다.\n\n"
            "· 위쪽의 좌/우 출력 체크 상자를 그 채널이 실제로 연결된 출력 번호로 맞추세요\n"
            "· 그 유닛의 줄(트위터, 미드레인지, 미드우퍼, 우퍼)에서 재생을 누르세요. 신호가 왼쪽에서 최대 레벨로, 이어서 오른쪽에서 최대 레벨로 나가고, 매치드 필터가 레벨 차와 도달 시간 차를 잽니다\n"
            "· 막대 위의 점이 가운데 표시에서 멀면 그 채널의 배선이나 게인을 보세요\n\n"
            "서브우퍼가 있으면 다섯째 줄로 가서, 미드우퍼(또는 우퍼)에 서브를 더했을 때 음압이 얼마나 오르는지 확인하세요. 거의 오르지 않으면 서브가 이미 그 대역을 혼자 다 내고 있는 것입니다.";

        // Only valid after timealign in the table: the search for the best delay and polarity
        // starts from an aligned time reference.
        const char* const xoversumGuide =
            "하나씩은 잘 울리는 유닛도 합치면 크로스오버에서 구멍이 날 수 있습니다. 두 유닛의 위상 관계에서 생기므로 어느 한쪽의 응답만 봐서는 보이지 않습니다.\n\n"
            "· 이웃한 두 채널(예: 트위터와 미드레인지)을 고르고 자동 정렬을 돌리세요\n"
            "· 서브우퍼 ↔ 미드우퍼 쌍은 꼭 확인하세요 — 서브는 보통 트렁크에 있어 프론트 유닛과 거리가 크게 달라, 차에서 구멍이 가장 잘 나는 곳입니다\n"
            "· 지연과 극성의 모든 조합을 시험해 가장 매끄러운 것을 알려 줍니다\n"
            "· 그 값을 DSP에 넣고 다시 확인하세요\n\n"
            "※ 반드시 타임 얼라인먼트 뒤에 하세요. 그 전에는 시간 기준 자체가 틀립니다.";

        const char* const leftrightGuide =
            "여기서는 유닛 하나가 아니라 한쪽 전체를 봅니다. 귀에 들리는 것은 합쳐진 소리이기 때문입니다.\n\n"
            "방법:\n"
            "· (1) DSP에서 오른쪽 채널을 모두 뮤트하고 왼쪽(트위터 + 미드 + 미드우퍼)만 핑크노이즈로 재생 → 실시간 분석 화면에 곡선 저장\n"
            "· (2) 반대로: 왼쪽을 뮤트하고 오른쪽만 재생 → 저장\n"
            "· (3) 두 곡선을 겹쳐 비교하세요\n\n"
            "좌/우가 3 dB 넘게 다른 대역은 레벨·위치·반사를 가리킵니다. 운전석 쪽 유닛이 가까워서 더 크게 들리는 것은 정상입니다 — 그래서 레벨과 지연을 맞췄고, 그 뒤에 남는 것을 여기서 봅니다.\n\n"
            "★ 좁고 깊은 딥(1/6 옥타브보다 좁고 6 dB 이상)은 EQ로 메우지 마세요. 반사가 만든 상쇄라서 부스트해도 메워지지 않고 왜율과 유닛 부담만 늘어납니다. EQ는 넓고 완만한 차이에만 쓰세요.";

        // The bands live only in this program until they are copied, which is why the text closes
        // with entering frequency, gain and Q in the DSP.
        const char* const eqGuide =
            "목표 곡선을 고르고 보정을 만듭니다.\n\n"
            "· 먼저 \"목표 곡선\"에서 목표를 고르세요 — 카오디오에서는 보통 저역이 완만하게 오르고 고역이 조금 내려가는 곡선입니다\n"
            "· \"자동 추천\"이 측정과 목표의 차이로 보정을 만들고, \"실시간 보정에 적용\" 버튼이 그것을 \"실시간 보정\"에 넣습니다\n"
            "· 좌/우를 따로 보정하고, 양쪽에 공통인 문제만 마지막에 함께 다루세요. 공통 EQ부터 하면 한쪽의 문제가 양쪽에 들어갑니다\n"
            "· 넓은 피크는 깎고, 좁은 딥은 그대로 두세요\n"
            "· 부스트는 되도록 +3 dB 안에서. 그 이상이 필요하면 EQ가 아니라 유닛 위치나 크로스오버의 문제입니다\n\n"
            "★ 밴드마다 주파수·게인·Q를 그대로 DSP에 옮기세요. 이 프로그램의 EQ는 미리보기입니다.";

        const char* const listenGuide =
            "핑크노이즈를 틀고 직접 들어 보세요. 측정이 놓치는 것을 귀가 잡습니다.\n\n"
            "· 소리가 대시보드 가운데에 맺히는지 (아니라면 타임 얼라인먼트나 좌/우 레벨)\n"
            "· 튀거나 찌르는 대역이 있는지\n"
            "· 고개를 좌우로 돌릴 때 음색이 크게 바뀌는지\n\n"
            "거슬리는 대역은 \"실시간 보정\"에서 직접 조정해 확인하고, 정해진 값만 DSP에 넣으세요.";

        const char* const verifyGuide =
            "마지막으로 결과를 기록합니다.\n\n"
            "· 왜율의 \"전 대역\" 측정을 한 번 더 돌려 EQ 뒤에 왜율이 오르지 않았는지 확인하세요 (과한 부스트가 여기서 드러납니다)\n"
            "· \"차 전체\" 점수로 응답이 목표 곡선에 얼마나 가까운지 확인하세요\n"
            "· 리포트 화면(\"저장 · 리포트\")에서 세션을 저장하고 PDF 리포트를 만드세요\n\n"
            "작업 전에 저장한 세션과 나란히 비교할 수 있습니다. 그 차이가 오늘 작업의 결과입니다.";
    }

    // The local static is initialised once, even if threads race to the first call, and the
    // returned reference stays valid afterwards. Keys are saved in settings and sessions, so
    // renaming one breaks the link to what was stored; inserting or moving a row shifts the
    // indices and the displayed numbers.
    const std::vector<Step>& steps()
    {
        // Values follow the member order of Step: key, title, screen, guide, required, check,
        // figure, showFigure, back. A step without a screen needs "" rather than null, because
        // guideButtons reads the first character. "eq" is the one required step with NoCheck.
        static const std::vector<Step> table {
            { "prep", "시작 전 — DSP를 백지 상태로", "", prepGuide, true, Preparation, 0, false, nullptr },
            { "device", "마이크와 인터페이스 선택", "device", deviceGuide, true, Device, 0, true, nullptr },
            { "reflevel", "기준 레벨 정하기", "reflevel", reflevelGuide, true, Reference, 3, true, nullptr },
            { "noise", "차 안 소음 확인", "soundmeter", noiseGuide, false, Noise, 3, false, nullptr },
            { "channels", "시스템 구성 선택", "channels", channelsGuide, true, Channels, 2, false, nullptr },
            { "xover", "크로스오버 먼저 걸기", "xover", xoverGuide, true, Crossover, 5, true, nullptr },
            { "mic_near", "마이크를 유닛 앞으로", "", micNearGuide, false, NoCheck, 7, true, nullptr },
            { "polarity", "채널별 극성 확인", "sweep", polarityGuide, true, Polarity, 6, false, nullptr },
            { "unitcheck", "유닛별 소리 확인", "distortion", unitcheckGuide, true, Distortion, 5, false, "xover" },
            { "mic_seat", "마이크를 청취 위치로", "", micSeatGuide, false, NoCheck, 2, true, nullptr },
            { "levelmatch", "채널별 레벨 측정과 매칭", "levelmatch", levelmatchGuide, true, LevelMatch, 3, false, nullptr },
            { "chtarget", "채널별 목표 맞추기", "channel_target", chtargetGuide, false, UnitTarget, 4, true, nullptr },
            { "timealign", "타임 얼라인먼트", "sweep", timealignGuide, true, TimeAlignment, 6, true, nullptr },
            { "chcenter", "채널별 좌우 센터 확인", "channelcenter", chcenterGuide, false, NoCheck, 6, true, nullptr },
            { "xoversum", "크로스오버 합 확인", "xoveralign", xoversumGuide, false, NoCheck, 5, true, nullptr },
            { "leftright", "좌/우 비교", "rta", leftrightGuide, false, LeftRight, 4, true, nullptr },
            { "eq", "EQ 보정", "eq_recommend", eqGuide, true, NoCheck, 4, false, nullptr },
            { "listen", "핑크노이즈로 청감 확인", "liveeq", listenGuide, false, NoCheck, 4, false, nullptr },
            { "verify", "최종 검증과 리포트", "session", verifyGuide, false, NoCheck, 1, false, nullptr },
        };
        return table;
    }

    // "xover" gives 5, "Xover" gives -1. Test for -1 before casting the result to an unsigned
    // table index.
    int indexOf (const juce::String& key)
    {
        const auto& table = steps();
        for (size_t i = 0; i < table.size(); ++i)
            if (key == juce::String::fromUTF8 (table[i].key))
                return static_cast<int> (i);
        return -1;
    }

    std::vector<int> failedRequired (const std::vector<int>& states)
    {
        const auto& table = steps();
        std::vector<int> failed;

        // Both bounds matter: a short list leaves the later steps out, and surplus states are
        // ignored. States 0, 2, 0, 2 give just index 1, since "device" is required while "noise"
        // at index 3 is optional.
        for (size_t i = 0; i < table.size() && i < states.size(); ++i)
            if (table[i].required && states[i] == Verdict::Fail)
                failed.push_back (static_cast<int> (i));

        return failed;
    }

    juce::String completionMessage (const std::vector<int>& states)
    {
        const auto saveHint = u8 ("리포트 › 저장 · 리포트에서 세션과 PDF 리포트를 저장해 두면 다음 작업 때 오늘과 비교할 수 있습니다.");
        const auto failed = failedRequired (states);

        // A warning on a required step does not prevent this message; failedRequired collects
        // nothing but Fail.
        if (failed.empty())
            return u8 ("모든 단계를 마쳤습니다. ") + saveHint;

        juce::String text = u8 ("마지막 단계까지 왔지만 통과하지 못한 필수 단계가 있습니다:\n");

        // Indices start at 0 and the displayed numbers at 1, so index 5 is printed as step 6 with
        // the crossover step's title.
        for (const int i : failed)
            text << juce::String (i + 1) << ". " << juce::String::fromUTF8 (steps()[static_cast<size_t> (i)].title) << "\n";

        return text + u8 ("그 단계를 고친 뒤 다시 확인하세요. 리포트에도 통과하지 못한 필수 단계로 남습니다. ") + saveHint;
    }

    // An empty list would divide 0 by 0 and return NaN, hence the requirement that callers pass at
    // least one value.
    float mean (const std::vector<float>& values)
    {
        double sum = 0.0;
        for (auto v : values)
            sum += static_cast<double> (v);
        return static_cast<float> (sum / static_cast<double> (values.size()));
    }

    bool bandLevel (const Session::Measurement& m, float& level)
    {
        const auto read = ChannelLevels::bandLevel (m);
        // The level is written only when one was read. Callers must go by the returned bool, since
        // a level of 0 dB can be a real reading.
        if (read.has_value())
            level = *read;
        return read.has_value();
    }

    float delaySpread (const Session::Takes& list)
    {
        if (list.size() < 2)
            return 0.0f;
        // The starting values lie far outside real delays, so the first take replaces both. Takes
        // at 2.5, 4.0 and 3.1 ms end with lo 2.5 and hi 4.0, a spread of 1.5 ms.
        float lo = 1e9f, hi = -1e9f;
        for (const auto& m : list)
        {
            lo = std::min (lo, m.delayMs);
            hi = std::max (hi, m.delayMs);
        }
        return hi - lo;
    }

    // An id missing from the catalogue is neither left nor right, and so is a channel whose side
    // is not 0 or 1. A false here therefore does not mean the channel is on the right.
    bool isLeftChannel (const juce::String& id, const ChannelCatalogue& catalogue)
    {
        const auto* c = catalogue.findById (id);
        return c != nullptr && c->side == 0;
    }

    bool isRightChannel (const juce::String& id, const ChannelCatalogue& catalogue)
    {
        const auto* c = catalogue.findById (id);
        return c != nullptr && c->side == 1;
    }

    bool isLeftChannel (const juce::String& id) { return isLeftChannel (id, ChannelCatalogue::instance()); }
    bool isRightChannel (const juce::String& id) { return isRightChannel (id, ChannelCatalogue::instance()); }
}
