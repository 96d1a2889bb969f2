// The player statistics page.
#include "FrontEnd/PlayerStatisticsScreenXp.h"

#include <cstdio>

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SaveData.h"
#include "hud/UniCode.h"

const std::uint32_t StatsTable[15] = {541938502u,  1023632234u, 3465606424u, 428107526u,  75246046u,
                                      2556708544u, 3859384363u, 750851499u,  1665548002u, 1994046203u,
                                      861688185u,  1208391605u, 1205021632u, 2857072183u, 1201844234u};

PlayerStatisticsScreen::PlayerStatisticsScreen()
    : LinkScreen(kPlayerStatisticsScreen, kPlayerProfileScreen, {kPlayerProfileScreen}) {
    mScreenTitleText = 936455919u;
    mNavigationMode = 1;
    mLinkCursor = 0;
    mLinkCount = 1;
}

float PlayerStatisticsScreen::LineY(int line) {
    // Line 11 takes 26 pixels and prints nothing.
    if (line <= 10) return 88.0f + 22.0f * static_cast<float>(line - 1);
    return 88.0f + 22.0f * 10.0f + 26.0f + 22.0f * static_cast<float>(line - 12);
}

std::string PlayerStatisticsScreen::LineValue(const Save_Data& p, int block, int line, int* flags) {
    char text[64] = "";
    if (flags) *flags = 0;
    switch (line) {
    case 1: std::snprintf(text, sizeof text, "%d", p.U16(block)); break;
    case 2:
        UniCode::CreateTimeString(p.F32(block + 4), text, false);
        if (flags) *flags = 128;
        break;
    case 3:
    case 4: std::snprintf(text, sizeof text, "%d", static_cast<int>(p.S32(block + 4 * (line - 1)))); break;
    case 5: std::snprintf(text, sizeof text, "%.0f", static_cast<double>(p.F32(block + 16))); break;
    case 6: {
        // The byte names a text: its id is the byte plus 39466, in 16 bits.
        const std::uint16_t id = static_cast<std::uint16_t>(p.U8(block + 20) + kFavouriteWeaponTexts);
        // Without the text table s stays null, the loop below doesn't run and the value is empty.
        // Characters outside ASCII come out as question marks.
        const char16_t* s = pUniCode && id != 0xFFFFu ? pUniCode->PrintedString(id) : nullptr;
        std::string out;
        for (; s && *s; ++s) out += *s < 0x80 ? static_cast<char>(*s) : '?';
        return out;
    }
    case 7:
    case 8:
    case 9:
    case 10: std::snprintf(text, sizeof text, "%d", static_cast<int>(p.S32(block + 24 + 4 * (line - 7)))); break;
    case 12:
    case 13:
    case 14: std::snprintf(text, sizeof text, "%.2f", static_cast<double>(p.F32(block + 40 + 4 * (line - 12)))); break;
    default: break;
    }
    return text;
}

void PlayerStatisticsScreen::PrintLinks() {
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t main = ApplyFadeToColour(0xffb2f3fdu);
    const std::uint32_t grey = ApplyFadeToColour(0xff808080u);
    fe::SetColour(0, main);
    DrawBox(48, 64, 288, 400, 1, 1.0f);
    DrawBox(304, 64, 440, 400, 3, 1.0f);
    DrawBox(456, 64, 592, 400, 3, 1.0f);
    PrintMiniHeader(StatsTable[0], 0xFFFFu, 0xFFFFu, 48, 64, 240, 0);
    PrintMiniHeader(1470168124u, 0xFFFFu, 0xFFFFu, 304, 64, 136, 0);
    PrintMiniHeader(1203871368u, 0xFFFFu, 0xFFFFu, 456, 64, 136, 0);
    DrawHighlightLine(48, 64, 48, 400, white, 1);
    DrawHighlightLine(48, 400, 288, 400, white, 1);
    PrintMiniHeader(StatsTable[11], 0xFFFFu, 0xFFFFu, 48, 312, 240, 0);
    PrintMiniHeader(0xFFFFu, 0xFFFFu, 0xFFFFu, 304, 312, 136, 0);
    PrintMiniHeader(0xFFFFu, 0xFFFFu, 0xFFFFu, 456, 312, 136, 0);
    PrintInstructions(1205360193u, 592, 422, fe::kPrintAlignRight);
    const Save_Data* p = pGameInfo ? pGameInfo->ActiveProfile[0] : nullptr;
    for (int column = 0; column < 2; ++column) {
        const float c = column == 0 ? 288.0f : 440.0f;
        // The left column shows the block that lies second in the profile, and the right column
        // the first.
        const int block = column == 0 ? kBlockB : kBlockA;
        for (int i = 1; i <= kLines; ++i) {
            if (i == 11) continue;
            const float y = LineY(i);
            DrawHighlightLine(c + 32, y + 18, c + 136, y + 18, grey, 0);
            fe::SetColour(0, i % 2 ? main : white);
            if (column == 0) {
                DrawHighlightLine(64, y + 18, 288, y + 18, grey, 0);
                fe::Print(StatsTable[i], 64, y, 0, 0.0f);
            }
            // Without a profile the frame, lines and labels are still drawn, but no values.
            if (!p) continue;
            int flags = 0;
            const std::string value = LineValue(*p, block, i, &flags);
            fe::PrintString(value.c_str(), c + 32, y, flags, 0.0f);
        }
    }
}
