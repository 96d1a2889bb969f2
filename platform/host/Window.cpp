// The host window (SDL2): shows the display read-out at each vertical blank
// when BRONDELS_WINDOW asks for it; SDL's video is never started otherwise.
#include "platform/host/Window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/Clock.h"
#include "platform/host/Controllers.h"
#include "platform/host/Frame.h"
#include "platform/host/LibraryNoise.h"
#include "platform/host/Settings.h"
#include "platform/hw/Display.h"

namespace platform {
namespace {

constexpr std::uint64_t kSecondNs = 1000000000ull;

struct WindowState {
    bool tried = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    std::string title = "BRONDELS";
    // The title's measures: blanks and time slept for the display since the
    // last title, and when the last picture was shown, all on the host's
    // real clock (with pacing off the game clock steps a display frame a
    // blank, whatever the host's speed).
    std::uint64_t since = 0;
    std::uint64_t blanksThen = 0;
    std::uint64_t sleptThen = 0;
    std::uint64_t shownNs = 0;
    bool shownOnce = false;
};

WindowState& W() {
    static WindowState w;
    return w;
}

bool Open(int scale) {
    WindowState& w = W();
    w.tried = true;
    // Ctrl-C ends the program at once, as without a window.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The video back ends SDL tries in turn print why each found no display
    // (the Wayland client about XDG_RUNTIME_DIR, for one); where none is
    // found the line below says so, and theirs go to the render trace.
    LibraryNoise noise;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        noise.End(false, "render");
        std::fprintf(stderr, "BRONDELS_WINDOW: no window could be opened (no display: %s); running without one\n", SDL_GetError());
        return false;
    }
    // Without a display SDL falls back on a video driver that shows nothing
    // (its offscreen or dummy driver): a window there would never be seen.
    // Only a driver asked for by name (SDL_VIDEODRIVER) is taken so.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    if (driver && (!asked || !*asked) && (SDL_strcasecmp(driver, "offscreen") == 0 || SDL_strcasecmp(driver, "dummy") == 0)) {
        noise.End(false, "render");
        std::fprintf(stderr,
                     "BRONDELS_WINDOW: no window could be opened (no display: neither DISPLAY nor WAYLAND_DISPLAY "
                     "leads to one, and SDL's %s driver shows nothing); running without one\n",
                     driver);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    noise.End(true, "render");
    w.window = SDL_CreateWindow("BRONDELS", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, hw::display::kWidth * scale,
                                hw::display::kHeight * scale, 0);
    if (w.window) w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (w.renderer)
        w.texture = SDL_CreateTexture(w.renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                      hw::display::kWidth, hw::display::kHeight);
    if (!w.texture) {
        std::fprintf(stderr, "BRONDELS_WINDOW: no window could be opened (%s); running without one\n", SDL_GetError());
        if (w.renderer) SDL_DestroyRenderer(w.renderer);
        if (w.window) SDL_DestroyWindow(w.window);
        w.window = nullptr;
        w.renderer = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return false;
    }
    w.since = RealClockNs();
    w.blanksThen = VBlankCount();
    w.sleptThen = PacingSleepNs();
    return true;
}

// Once a second: the frames reached and the busy time of each.
void UpdateTitle(std::uint64_t now) {
    WindowState& w = W();
    if (now - w.since < kSecondNs) return;
    const std::uint64_t blanks = VBlankCount() - w.blanksThen;
    const std::uint64_t slept = PacingSleepNs() - w.sleptThen;
    const std::uint64_t elapsed = now - w.since;
    const double fps = blanks * 1e9 / static_cast<double>(elapsed);
    const double busyMs = blanks ? (elapsed - std::min(slept, elapsed)) / 1e6 / static_cast<double>(blanks) : 0.0;
    char text[96];
    std::snprintf(text, sizeof text, "BRONDELS  %.0f fps  %.1f ms a frame", fps, busyMs);
    w.title = text;
    SDL_SetWindowTitle(w.window, text);
    w.since = now;
    w.blanksThen = VBlankCount();
    w.sleptThen = PacingSleepNs();
}

} // namespace

void PresentWindow() {
    int scale = GetSettings().window;
    if (scale <= 0) return;
    WindowState& w = W();
    if (!w.tried) Open(scale);
    if (!w.texture) return;
    controllers::PumpEvents();
    const std::uint64_t now = RealClockNs();
    UpdateTitle(now);
    // Paced, every blank is shown; flat out, a picture a display frame of
    // real time is enough.
    if (!GetSettings().pace && w.shownOnce && now - w.shownNs < kSecondNs / 60) return;
    w.shownNs = now;
    w.shownOnce = true;
    // The read-out is written straight into the streaming texture.
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(w.texture, nullptr, &pixels, &pitch) == 0) {
        hw::display::ReadOutTo(static_cast<std::uint8_t*>(pixels), static_cast<std::size_t>(pitch));
        SDL_UnlockTexture(w.texture);
    } else {
        const std::vector<std::uint8_t> pic = hw::display::ReadOut();
        SDL_UpdateTexture(w.texture, nullptr, pic.data(), hw::display::kWidth * 4);
    }
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

bool WindowOpen() {
    return W().texture != nullptr;
}

std::string WindowTitle() {
    return W().title;
}

bool WindowReadBack(std::vector<std::uint8_t>& rgba, int& width, int& height) {
    WindowState& w = W();
    if (!w.renderer) return false;
    if (SDL_GetRendererOutputSize(w.renderer, &width, &height) != 0) return false;
    rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);
    // The picture shown is read back as the same byte order it was given in.
    return SDL_RenderReadPixels(w.renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), width * 4) == 0;
}

void CloseWindow() {
    WindowState& w = W();
    if (w.texture) SDL_DestroyTexture(w.texture);
    if (w.renderer) SDL_DestroyRenderer(w.renderer);
    if (w.window) SDL_DestroyWindow(w.window);
    const bool wasOpen = w.window != nullptr;
    w = WindowState{};
    if (wasOpen) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace platform
