// The window's present path, as the game pays it at every shown blank: the
// display read-out (the GS stand-in's frame buffer turned into RGBA), the
// texture upload, the copy to the window and the present
// (platform::PresentWindow), beside the plain path a program showing a
// ready 640 x 448 RGBA picture would take: SDL_UpdateTexture, SDL_RenderCopy
// and the present, on a window and renderer of its own. Both run on SDL's
// dummy video driver (its software renderer), with the same picture, in the
// front end's display set-up and a level's (FillFrameBuffer); both windows'
// pixels are read back and compared equal. Reports ours / peer
// (the target is at most 1.2).
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hw/Display.h"
#include "platform/hw/Gs.h"
#include "platform/host/Settings.h"
#include "platform/host/Window.h"

namespace {

namespace display = platform::hw::display;

// The peer: its own window, renderer and streaming texture of the same
// size and format as the game's.
struct PlainPresenter {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    bool Open() {
        window = SDL_CreateWindow("peer", 0, 0, display::kWidth, display::kHeight, 0);
        renderer = window ? SDL_CreateRenderer(window, -1, 0) : nullptr;
        texture = renderer ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                               display::kWidth, display::kHeight)
                           : nullptr;
        return texture != nullptr;
    }
    void Present(const std::vector<std::uint8_t>& rgba) {
        SDL_UpdateTexture(texture, nullptr, rgba.data(), display::kWidth * 4);
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }
    bool ReadBack(std::vector<std::uint8_t>& rgba) {
        rgba.assign(static_cast<std::size_t>(display::kWidth) * display::kHeight * 4, 0);
        return SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_ABGR8888, rgba.data(), display::kWidth * 4) == 0;
    }
    ~PlainPresenter() {
        if (texture) SDL_DestroyTexture(texture);
        if (renderer) SDL_DestroyRenderer(renderer);
        if (window) SDL_DestroyWindow(window);
    }
};

// A picture in the frame buffer, shown as the game sets the display:
// - front end (0): 32-bit pixels of a colour ramp, shown by read circuit 2
//   alone as the graphics library sets it (PMODE 0x66; frame buffer at 0,
//   640 wide; four video clocks a pixel from the display's corner; 448
//   lines);
// - level (1): the level's two 16-bit buffers (at 0 and at page 70), both
//   circuits on and blended half and half (PMODE with alpha 128).
void FillFrameBuffer(int setup) {
    platform::hw::gs::Privileged& p = platform::hw::gs::Priv();
    const std::uint64_t shown = static_cast<std::uint64_t>(display::kOriginX) |
                                static_cast<std::uint64_t>(display::kOriginY) << 12 | 3ull << 23 |
                                static_cast<std::uint64_t>(display::kWidth * 4 - 1) << 32 |
                                static_cast<std::uint64_t>(display::kHeight - 1) << 44;
    p.smode2 = 0;
    if (setup == 0) {
        p.pmode = 0x66;
        p.dispfb2 = 10u << 9;
        p.display2 = shown;
        for (int y = 0; y < display::kHeight; ++y)
            for (int x = 0; x < display::kWidth; ++x)
                platform::hw::gs::WritePixel(0, 0, 10, x, y,
                                               0x80000000u | static_cast<std::uint32_t>(x & 0xFF) |
                                                   static_cast<std::uint32_t>(y & 0xFF) << 8 |
                                                   static_cast<std::uint32_t>((x ^ y) & 0xFF) << 16);
        return;
    }
    p.pmode = 0x3 | 0x20 | 128u << 8;
    p.dispfb1 = 70u | 10u << 9 | 10u << 15;
    p.dispfb2 = 10u << 9 | 10u << 15;
    p.display1 = shown;
    p.display2 = shown;
    for (int y = 0; y < display::kHeight; ++y)
        for (int x = 0; x < display::kWidth; ++x) {
            platform::hw::gs::WritePixel(10, 0, 10, x, y, static_cast<std::uint32_t>((x * 3 + y * 5) & 0xFFFF));
            platform::hw::gs::WritePixel(10, 70 * 32, 10, x, y, static_cast<std::uint32_t>((x * 7 ^ y * 11) & 0xFFFF));
        }
}

// This thread's processor time: other work on the machine does not move it.
double Seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_WindowPresent(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::Settings& settings = platform::GetSettings();
    settings.window = 1;
    settings.pace = true; // every call presents
    platform::PresentWindow();
    if (!platform::WindowOpen()) {
        state.SkipWithError("no window on SDL's dummy driver");
        return;
    }
    PlainPresenter peer;
    if (!peer.Open()) {
        state.SkipWithError("the peer's window did not open");
        return;
    }
    FillFrameBuffer(static_cast<int>(state.range(0)));
    const std::vector<std::uint8_t> picture = display::ReadOut(); // the peer's ready picture
    double ours = 0.0, plain = 0.0;
    long rounds = 0;
    for (auto _ : state) {
        double t0 = Seconds();
        platform::PresentWindow();
        ours += Seconds() - t0;
        t0 = Seconds();
        peer.Present(picture);
        plain += Seconds() - t0;
        ++rounds;
    }
    std::vector<std::uint8_t> a, b;
    int w = 0, h = 0;
    const bool same = platform::WindowReadBack(a, w, h) && peer.ReadBack(b) && a == b;
    if (!same) state.SkipWithError("the two windows do not show the same picture");
    state.counters["ours_ms"] = rounds ? ours * 1e3 / double(rounds) : 0.0;
    state.counters["peer_ms"] = rounds ? plain * 1e3 / double(rounds) : 0.0;
    state.counters["ratio"] = plain > 0.0 ? ours / plain : 0.0;
    platform::CloseWindow();
}
BENCHMARK(BM_WindowPresent)->Arg(0)->Arg(1)->ArgName("setup")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
