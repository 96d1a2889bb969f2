// The loading screen and the progress bars.
#include "FrontEnd/LoadingScreenXp.h"

#include <cmath>

#include "FrontEnd/FrontEndGUI.h"
#include "FrontEnd/GameInfo.h"
#include "FrontEnd/Quads.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Frame.h"
#include "platform/host/Settings.h"

// Paints the picture shown before a level and the bar that follows the load. LoadingScreen's
// PrintLinks draws the hint and an empty bar, hands the one static bar to the world and starts the
// exit once the fade is over. After that the drawing belongs to DrawProgressBar, which queues the
// cells through DrawCells and renders a frame of its own. The hint index is kept in pGameInfo and
// moves on when the screen closes, so the next load shows a different hint.
const char HelpShaders[4][32] = {"help_compliance.shader", "help_order.shader", "help_restrain.shader",
                                 "help_unauthorised.shader"};
const std::uint32_t Helptext[4] = {2596503832u, 1773821268u, 1354671327u, 2995561213u};

namespace {

bool LoadingTrace() { return platform::TraceOn("frontend"); }

constexpr std::uint32_t kOrangeDark = 0xFF804000u;
constexpr std::uint32_t kOrangeLight = 0xFFFF8000u;
constexpr std::uint32_t kGreyDark = 0xFF404040u;
constexpr std::uint32_t kGreyLight = 0xFF808080u;

// Draws the cells, then renders them as a whole frame through the bar's
// camera; the frame counts like any front-end frame.
void RenderProgressFrame(ProgressBar::ProgressCamera& camera, int x, int y, float fraction) {
    if (LoadingTrace())
        scePrintf("frontend: progress bar %.2f (%d cells) at frame %llu\n", static_cast<double>(fraction),
                  ProgressBar::FilledCells(fraction), static_cast<unsigned long long>(platform::FrameCount()));
    // The cells go into the triangle renderer first; Render then draws them through the bar's
    // camera. Without a renderer only the frame hook runs.
    if (theVorn) {
        ProgressBar::DrawCells(theVorn->GetTriangleRenderer(), x, y, fraction);
        theVorn->Begin(1.0f);
        theVorn->Render(&camera);
        theVorn->End();
    }
    platform::FrameHook();
}

} // namespace

Vorn::IViewport* ProgressBar::ProgressCamera::GetViewport() {
    return theVorn ? theVorn->GetDisplayViewport() : nullptr;
}

// Truncation means the last cell lights only at the full 1.0: 0.5 gives 25 cells, and 0.99 gives
// 49.5, so 49.
int ProgressBar::FilledCells(float fraction) {
    // A fraction outside 0..1 (or not a number) would fill cells that do
    // not exist or none at all: it is held to the bar.
    if (!(fraction > 0.0f)) return 0;
    if (fraction >= 1.0f) return barCount;
    return static_cast<int>(static_cast<float>(barCount) * fraction);
}

void ProgressBar::DrawCells(Vorn::ITriangleRenderer* triangles, int x, int y, float fraction) {
    if (!triangles) return;
    RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
    const int material = triangles->FindMaterial(RsrcManager::ResourceHandle("untextured_alpha.shader", pool));
    if (material < 0) return;
    const int filled = FilledCells(fraction);
    // Quad_Z is shared with other quad drawing, so it is saved here and put back after the loop.
    const float savedZ = Quad_Z;
    for (int i = 0; i < barCount; ++i) {
        const bool lit = i < filled;
        // A step of 6 with a width of 5 leaves a one-pixel gap; from x = 170 the last cell covers
        // 464 to 469.
        const float left = static_cast<float>(x + barStep * i);
        Quad_Z = 0.0f;
        DrawQuad(triangles, material, left, static_cast<float>(y), barWidth, barHeight, 0, 0, 1, 1,
                 lit ? kOrangeDark : kGreyDark);
        Quad_Z = 1.0f;
        // A lighter strip, three pixels wide, laid on the cell at its own Quad_Z.
        DrawQuad(triangles, material, left + 1.0f, static_cast<float>(y), 3, barHeight, 0, 0, 1, 1,
                 lit ? kOrangeLight : kGreyLight);
    }
    Quad_Z = savedZ;
}

void ProgressBar::DrawProgressBar(float fraction) { RenderProgressFrame(camera, x, y, fraction); }

void DemoProgressBar::DrawProgressBar(float fraction) { RenderProgressFrame(camera, x, y, fraction); }

// ---- the loading screen -------------------------------------------------------------

ProgressBar& LoadingScreen::StaticProgressBar() {
    // Static because the world keeps a pointer to the bar and draws through it after the screen
    // has begun to leave.
    static ProgressBar bar;
    return bar;
}

LoadingScreen::LoadingScreen() {
    mScreenTitleText = 1525481301u;
    mShowTitle = false;
    mShowBorder = false;
    mLinkCount = 0;
    if (LoadingTrace()) scePrintf("frontend: %s screen made\n", ScreenName(kLoadingScreen));
}

LoadingScreen::~LoadingScreen() = default;

void LoadingScreen::OnInit() {
    if (FrontEnd) {
        FrontEnd->CloseFrontEndWAD(true);
        FrontEnd->LoadWAD(true, 2);
    }
    if (pGameInfo && LoadingTrace()) {
        // Masked to 0..3 so that a stray index cannot read past the four hints.
        const unsigned hint = pGameInfo->LoadingHintIndex & 3u;
        scePrintf("frontend: loading hint %u \"%s\" text %u\n", hint, HelpShaders[hint],
                  static_cast<unsigned>(Helptext[hint]));
    }
}

void LoadingScreen::OnUnInit() {
    if (!pGameInfo) return;
    // Steps 0, 1, 2, 3 and back to 0; a stray value of 4 or more also lands on 0.
    pGameInfo->LoadingHintIndex = static_cast<std::uint8_t>(pGameInfo->LoadingHintIndex + 1);
    if (pGameInfo->LoadingHintIndex >= 4) pGameInfo->LoadingHintIndex = 0;
}

void LoadingScreen::PrintLinks() {
    if (mExitCountdown || mFinished) fe::SetColour(0, 0xFFB2F3FDu);
    // Black at the fade's strength: it hides what is left of the screen
    // before while the picture fades in.
    DrawFlatRect(0, 0, 640, 0, 0, 480, 640, 480, static_cast<std::uint32_t>(mFade * 255.0f) << 24);
    // A hint index outside the four (a stray byte) shows the first hint.
    const unsigned hint = pGameInfo && pGameInfo->LoadingHintIndex < 4 ? pGameInfo->LoadingHintIndex : 0;
    fe::Quad(HelpShaders[hint], 0, -12, 640, 640, 0, 0, 1, 1, ApplyFadeToColour(0xFFFFFFFFu));
    if (Helptext[hint]) {
        fe::SetMargin(48, 400, 0, 480);
        fe::Print(Helptext[hint], 224, 326, 42, 1.0f);
    }
    fe::Print(1891766363u, 320, 36, 10, 1.5f);
    DrawBox(168, 62, 470, 84, 2, 1.0f);
    ProgressBar& bar = StaticProgressBar();
    // Two pixels inside the box drawn above, whose corners are 168, 62 and 470, 84.
    bar.x = 170;
    bar.y = 66;
    ProgressBar::DrawCells(theVorn ? theVorn->GetTriangleRenderer() : nullptr, bar.x, bar.y, 0.0f);
    if (theWorld) theWorld->progressBar = &bar;
    // The exit starts only once: when the fade has reached 0 and no exit is counting down or
    // finished. mNoFade is set before the call.
    if (mFade == 0.0f && !mExitCountdown && !mFinished) {
        mNoFade = true;
        ExitThisScreen();
    }
}
