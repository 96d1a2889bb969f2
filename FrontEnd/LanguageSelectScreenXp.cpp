// The language screen.
#include "FrontEnd/LanguageSelectScreenXp.h"

#include "FrontEnd/GameInfo.h"
#include "FrontEnd/SelectMissionScreenXp.h"
#include "game/player/VEXAVoiceRecognition.h"
#include "hud/UniCode.h"
#include "platform/ee/kernel.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"

// Lets player 0 choose one of five languages from a row of flags that slides and wraps round. The
// choice is pGameInfo->Language, which indexes the tables here and is changed at once by OnLeft
// and OnRight, while PrintLinks animates the row towards it. OnInit goes back to language 0 and
// its text; OnSelect sets the matching voice language, and the chosen text is loaded in OnUnInit,
// as the screen is left.
const std::uint32_t LanguageTable[5] = {0x6ee9f6f7u, 0xe8412792u, 0xeae5b279u, 0xed46439du, 0x9eb3feccu};
const char Language_Shaders[5][32] = {"FLAG_ENGLAND.SHADER", "FLAG_GERMANY.SHADER", "FLAG_FRANCE.SHADER",
                                      "FLAG_ITALY.SHADER", "FLAG_SPAIN.SHADER"};
// Kept per language, not per place in the row, so a flag carries its size along when the row
// turns. Sizes run from 96 for a resting flag to 128 for the chosen one.
float LanguageSelectScreen::ThumbSizes[5];

namespace {

// Loads the language's front-end text; a language whose tables the disc
// lacks keeps the English text.
void LoadLanguageText(unsigned char language) {
    if (!pUniCode) return;
    pUniCode->LoadinText(language, true);
    // Looks up one text to learn whether the load worked. Language 0 is not tested, as it is the
    // fallback itself.
    if (language != 0 && !pUniCode->ReturnString(1325432082u)) {
        platform::ConsoleError("front end: the disc holds no text for language %d; the English text stays\n",
                               language);
        // Both the local value and the store go back to 0, so that the level text below and later
        // readers of the store agree with the text now loaded.
        language = 0;
        if (pGameInfo) pGameInfo->Language = 0;
        pUniCode->LoadinText(0, true);
    }
    pUniCode->LoadinLevelSpecificText(language, "frontend", true);
}

// Keeps every table index within 0 to 4: a missing store or a larger value counts as language 0.
int CurrentLanguage() { return pGameInfo && pGameInfo->Language < 5 ? pGameInfo->Language : 0; }

} // namespace

LanguageSelectScreen::LanguageSelectScreen() : LinkScreen(kLanguageSelectScreen, kNoScreen, {kTitlePageScreen}) {}

void LanguageSelectScreen::OnInit() {
    Checkfor2ndMultitap = true;
    DisplayBackgroundGroup = true;
    if (pGameInfo) pGameInfo->Language = 0;
    LoadLanguageText(0);
    Slide = 0.0f;
    for (float& s : ThumbSizes) s = 96.0f;
    // The chosen flag starts at full size, so nothing grows or shrinks on the first draw.
    ThumbSizes[CurrentLanguage()] = 128.0f;
}

void LanguageSelectScreen::OnLeft(unsigned char player) {
    if (player != 0 || Slide != 0.0f || !pGameInfo) return;
    ScrollSound();
    Slide = -1.0f;
    // The store changes before the row has moved. Slide then holds off further scrolling until
    // PrintLinks has brought it back to 0.
    pGameInfo->Language = static_cast<std::uint8_t>(CurrentLanguage() == 0 ? 4 : CurrentLanguage() - 1);
}

void LanguageSelectScreen::OnRight(unsigned char player) {
    if (player != 0 || Slide != 0.0f || !pGameInfo) return;
    ScrollSound();
    Slide = 1.0f;
    pGameInfo->Language = static_cast<std::uint8_t>(CurrentLanguage() >= 4 ? 0 : CurrentLanguage() + 1);
}

// Slide is not tested, so a press in mid-turn takes the language the row is moving to.
int LanguageSelectScreen::OnSelect(unsigned char player) {
    if (player != 0 || mFade != 0.0f || !pGameInfo) return 0;
    DisplayBackgroundGroup = false;
    mSelected = true;
    // Voice languages are numbered differently from the flags: flag 1 gives 3, for example, and
    // flag 3 gives 5.
    static const std::uint8_t kVoiceLanguage[5] = {0, 3, 2, 5, 4};
    pGameInfo->VoiceLanguage = kVoiceLanguage[CurrentLanguage()];
    if (VEXAVoiceRecognition* voice = VEXAVoiceRecognition::Instance())
        voice->SetLanguage("VEXA", pGameInfo->VoiceLanguage);
    if (platform::TraceOn("frontend"))
        scePrintf("frontend: language %d chosen (voice language %d)\n", CurrentLanguage(), pGameInfo->VoiceLanguage);
    return 1;
}

void LanguageSelectScreen::OnUnInit() { LoadLanguageText(static_cast<unsigned char>(CurrentLanguage())); }

// Draws one flag and returns the x for the next. Going right, x is the flag's left edge; going
// left, it is the left edge of the flag before, so size and gap come off first. From 256, a flag
// of 128 returns 404, and one of 96 to its left lands at 140.
float LanguageSelectScreen::DrawFlag(int offset, int current, int direction, float x, float y) {
    int i = current + offset;
    // One correction is enough, because offsets of -3 to 3 on an index of 0 to 4 stay within -3 to
    // 7.
    if (i < 0) i += 5;
    if (i >= 5) i -= 5;
    const float s = ThumbSizes[i];
    if (direction < 0) x -= s + 20.0f;
    // The frame encloses the upper 0.6 of the square quad, so 0.3 above y keeps it centred on y
    // while the flag grows.
    const float top = y - 0.3f * s;
    const std::uint32_t white = ApplyFadeToColour(0xFFFFFFFFu);
    const std::uint32_t left = ThumbNailFade(white, x, 64, 0.5f);
    const std::uint32_t right = ThumbNailFade(white, x + s, 64, 0.5f);
    const std::uint32_t corners[4] = {left, right, left, right};
    fe::QuadCorners(Language_Shaders[i], x, top, s, s, 0, 0, 1, 1, corners, false);
    const float bottom = top + 0.6f * s + 1.0f;
    DrawHighlightLine(x, top - 1, x + s, top - 1, left, right, 0);
    DrawHighlightLine(x + s, top - 1, x + s, bottom, right, right, 0);
    DrawHighlightLine(x + s, bottom, x, bottom, right, left, 0);
    DrawHighlightLine(x, bottom, x, top - 1, left, left, 0);
    const float centre = x + s / 2.0f;
    fe::SetColours(ThumbNailFade(ApplyFadeToColour(0xffb2f3fdu), centre, 64, 1.0f),
                   ThumbNailFade(ApplyFadeToColour(0xff5394c0u), centre, 64, 1.0f),
                   ThumbNailFade(ApplyFadeToColour(0xff000000u), centre, 64, 1.0f), ApplyFadeToColour(0x605394C0u));
    fe::Print(LanguageTable[i], centre, 260, 0x1a, s / 96.0f);
    return direction > 0 ? x + s + 20.0f : x;
}

void LanguageSelectScreen::PrintLinks() {
    if (Slide > 0.0f) {
        Slide -= 0.05f;
        if (Slide < 0.0f) Slide = 0.0f;
    } else if (Slide < 0.0f) {
        Slide += 0.05f;
        if (Slide > 0.0f) Slide = 0.0f;
    }
    const int current = CurrentLanguage();
    for (int i = 0; i < 5; ++i) {
        if (i == current) {
            // The size changes by 32 in 20 draws, the same time Slide needs from 1 to 0, so
            // growing and sliding end together.
            ThumbSizes[i] += 1.6f;
            if (ThumbSizes[i] > 128.0f) ThumbSizes[i] = 128.0f;
        } else {
            ThumbSizes[i] -= 1.6f;
            if (ThumbSizes[i] < 96.0f) ThumbSizes[i] = 96.0f;
        }
    }
    const float size = ThumbSizes[current];
    // Places the new flag so that the old one begins where it stood, at 256. Turning right, the
    // old flag lies to the left and is still 128 wide, hence 52: the gap of 20 plus the 32 by
    // which it is larger. At Slide 1 that gives 256 + 96 + 52 = 404, and 404 - 20 - 128 = 256.
    const float start = 256.0f + Slide * (size + (Slide > 0.0f ? 52.0f : 20.0f));
    float x = start;
    // Seven flags are drawn from five languages, so two appear twice, towards the ends of the row.
    for (int k = 0; k <= 3; ++k) x = DrawFlag(k, current, 1, x, 200);
    x = start;
    for (int k = -1; k >= -3; --k) x = DrawFlag(k, current, -1, x, 200);
    // DrawFlag leaves the text colours faded for the last flag it drew, so the full ones are set
    // again.
    fe::SetColours(ApplyFadeToColour(0xFFB2F3FDu), ApplyFadeToColour(0xFF5394C0u), ApplyFadeToColour(0xFF000000u),
                   ApplyFadeToColour(0x605394C0u));
    SetArrowColour();
    const float a = 1.0f - Arrowtimer;
    DisplayArrows(48 + 32 * a, 572 - 32 * a, 188, 320, 1024, 1024, 1.25f);
    fe::SetColour(0, ApplyFadeToColour(0xFFB2F3FDu));
    PrintInstructions(0x3ec14a3bu, 592, 422, fe::kPrintAlignRight);
}
