// The host window (SDL2): shows the display read-out at each vertical blank
// when BRONDELS_WINDOW asks for it; SDL is never started otherwise.
#include "platform/host/Window.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>

#include "platform/host/Settings.h"
#include "platform/hw/Display.h"

namespace platform {
namespace {

struct WindowState {
    bool tried = false;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
};

WindowState& W() {
    static WindowState w;
    return w;
}

bool Open(int scale) {
    WindowState& w = W();
    w.tried = true;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "BRONDELS_WINDOW: no window could be opened (no display: %s); running without one\n", SDL_GetError());
        return false;
    }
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
        SDL_Quit();
        return false;
    }
    return true;
}

} // namespace

void PresentWindow() {
    int scale = GetSettings().window;
    if (scale <= 0) return;
    WindowState& w = W();
    if (!w.tried) Open(scale);
    if (!w.texture) return;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            std::fflush(stdout);
            std::fflush(stderr);
            SDL_Quit();
            std::exit(0);
        }
    }
    std::vector<std::uint8_t> pic = hw::display::ReadOut();
    SDL_UpdateTexture(w.texture, nullptr, pic.data(), hw::display::kWidth * 4);
    SDL_RenderClear(w.renderer);
    SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
    SDL_RenderPresent(w.renderer);
}

} // namespace platform
