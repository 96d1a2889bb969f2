// Animated and composed textures from packages, and the white texture.
#include "backend/textureanim.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "Components/MathLib/vector.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/qibformat.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "platform/host/Console.h"
#include "platform/hw/Bus.h"

namespace {

// Picks or paints the texture an animated record stands for, reading and writing that record
// directly in package memory. An unreadable address reads as 0, so a missing table shows up as a
// count or address of 0. Both Select methods take their time from Advance, which keeps a clock and
// a frame stamp inside the record. The animation passes the call on to one of its frame textures.
// The composition redirects drawing to the shared off-screen buffer, paints its layers, restores
// the view's buffer set and binds the result. gAnimationDepth and gComposing stop the two from
// recursing without end.
std::uint32_t Word(std::uint32_t address) {
    const std::uint8_t* p = platform::hw::BusPointer(address, 4);
    std::uint32_t v = 0;
    if (p) std::memcpy(&v, p, 4);
    return v;
}

void PutWord(std::uint32_t address, std::uint32_t v) {
    // A write to an address the bus cannot map is dropped silently.
    if (std::uint8_t* p = platform::hw::BusPointer(address, 4)) std::memcpy(p, &v, 4);
}

float FloatAt(std::uint32_t address) { return std::bit_cast<float>(Word(address)); }
void PutFloat(std::uint32_t address, float v) { PutWord(address, std::bit_cast<std::uint32_t>(v)); }

// The game time a record accumulates: advanced once per frame number.
float Advance(std::uint32_t stampAt, std::uint32_t timeAt) {
    const std::uint32_t frame = GameData ? GameData->mFrameCount : 0;
    float time = FloatAt(timeAt);
    // The stamp lets a record be selected several times in one frame while its clock moves once.
    // The test is for a different frame, not a later one, so a counter that restarts still
    // advances the time.
    if (Word(stampAt) != frame) {
        PutWord(stampAt, frame);
        time += GameData ? GameData->mFrameTime : 0.0f;
        PutFloat(timeAt, time);
    }
    return time;
}

// x reduced modulo m (m > 0) before any conversion to an integer; a value
// that is not finite counts as 0.
float Reduce(float x, float m) {
    if (!std::isfinite(x)) return 0.0f;
    // fmod keeps the sign of x: Reduce(-3, 8) is -3. Callers must still wrap negative results
    // after converting to an integer.
    return std::fmod(x, m);
}

// Number of animation Selects currently on the call stack; 0 outside any of them.
int gAnimationDepth = 0;

} // namespace

void TTextureAnimationInstance::Select(TRenderer* renderer) {
    const std::uint32_t animation = Word(mRecord + 12);
    const std::uint32_t count = animation ? Word(animation) : 0;
    const std::uint32_t frames = animation ? Word(animation + 4) : 0;
    // A frame count of 0 would divide by zero below.
    if (count == 0 || !platform::hw::BusPointer(frames, std::size_t(count) * 4)) {
        static bool reported = false;
        if (!reported)
            platform::ConsoleError("Texture animation at 0x%x has no frames to show; drawn untextured\n", mRecord);
        reported = true;
        gTextureNone.Select(renderer);
        return;
    }
    // A frame that is an animation containing this one would select forever.
    if (gAnimationDepth >= kMaxNesting) {
        static bool reported = false;
        if (!reported) platform::ConsoleError("Texture animations nest deeper than %d; drawn untextured\n", kMaxNesting);
        reported = true;
        gTextureNone.Select(renderer);
        return;
    }
    const float time = Advance(mRecord + 8, mRecord + 4);
    const float steps = Reduce(time * 12.0f, float(count));
    // At 1.5 s with 5 frames, 18 steps reduce to 3, so frame 3 shows. The % count keeps the index
    // inside the table when steps is negative, because the unsigned conversion wraps.
    const std::uint32_t index = std::uint32_t(int(steps)) % count;
    TTextureBase* frame = TextureAt(Word(frames + 4 * index));
    if (!frame) {
        gTextureNone.Select(renderer);
        return;
    }
    // The early returns all lie above this line, so each increment meets its decrement. A return
    // added between them would use up nesting levels for good.
    ++gAnimationDepth;
    frame->Select(renderer);
    --gAnimationDepth;
}

namespace {

constexpr std::uint32_t kLayerBytes = 24;
// True while layers are being painted. It is how a composition reached through an animation layer
// learns that the off-screen buffer is taken.
bool gComposing = false;

void AlphaPacket(DmaStream& s, const GifTag128& ad, std::uint64_t alpha) {
    s.Reserve(16 * 3);
    s.OpenGsPacket(1, ad);
    s.AD(gs::ALPHA_1, alpha);
    s.ClosePacket();
}

} // namespace

void TTextureComposition::Select(TRenderer* renderer) {
    TRenderer& r = *renderer;
    // A composition selected while another is painted (a layer that is an
    // animation of compositions) would take the buffer being painted.
    if (gComposing || !r.mOffscreen || !r.mOffscreenTexture) {
        gTextureNone.Select(renderer);
        return;
    }
    const std::uint32_t handle = Word(mRecord);
    const std::uint32_t frame = GameData ? GameData->mFrameCount : 0;
    // Reuse needs both tests: the owner changes when another composition paints the buffer, and
    // the stamp goes stale with a new frame. This must run before Advance, which sets the stamp to
    // the current frame. A handle of 0 is repainted each time.
    if (r.mOffscreenOwner == handle && handle != 0 && Word(mRecord + 20) == frame) {
        r.mOffscreenTexture->Select(renderer);
        return;
    }
    r.mOffscreenOwner = handle;
    // A repaint within the same frame gets the same time, hence the same layer positions.
    const float time = Advance(mRecord + 20, mRecord + 24);

    DmaStream& s = r.mStream;
    // From here to the restore after the loop the view points at the off-screen buffer, so nothing
    // in between may return.
    r.mSavedBufferSet = r.mView.mBufferSet;
    r.mView.mBufferSet = r.mOffscreen;
    r.mOffscreen->Select(renderer);
    s.Reserve(16 * 4);
    s.OpenGsPacket(2, r.mAPlusDTag);
    s.AD(gs::TEST_1, 0x31002);
    s.AD(gs::ZBUF_1, (std::uint64_t(unsigned(Display.mZFormat) & 0xF) << 24) | (std::uint64_t(1) << 32));
    s.ClosePacket();
    // Clear to transparent black: an untextured sprite over the buffer.
    s.Reserve(16 * 5);
    s.OpenPacket();
    // DIRECT 4 covers the GIF tag, the colour and two corners; the DMA tag is the fifth quadword
    // reserved.
    s.SetTagVif(dma::kVifNop, dma::kVifDirect + 4);
    s.PutQuad(1u | (1ull << 15) | (1ull << 46) | (6ull << 47) | (3ull << 60), 0x551ull);
    s.PutQuad(0, 0);
    s.Put32(0); s.Put32(0); s.Put32(0xFFFFFFFFu); s.Put32(0);
    // Corners are in sixteenths of a pixel: 0x800 / 16 = 128, the buffer's full side.
    s.Put32(0x800); s.Put32(0x800); s.Put32(0xFFFFFFFFu); s.Put32(0);
    s.ClosePacket();

    const std::int32_t layerCount = std::int32_t(Word(mRecord + 4));
    const std::uint32_t layers = Word(mRecord + 8);
    // A negative count or an unreadable table skips the loop but not the restore below, leaving
    // the picture fully transparent.
    const bool layersReadable =
        layerCount > 0 && platform::hw::BusPointer(layers, std::size_t(layerCount) * kLayerBytes) != nullptr;
    gComposing = true;
    for (std::int32_t i = 0; layersReadable && i < layerCount; ++i) {
        const std::uint32_t layer = layers + kLayerBytes * std::uint32_t(i);
        TTextureBase* texture = TextureAt(Word(layer));
        if (!texture) continue;
        if (dynamic_cast<TTextureComposition*>(texture)) {
            static bool reported = false;
            if (!reported) platform::ConsoleError("Texture composition layer is itself a composition; skipped\n");
            reported = true;
            continue;
        }
        const float scrollU = FloatAt(layer + 4), scrollV = FloatAt(layer + 8), spin = FloatAt(layer + 12);
        const std::uint32_t colour = Word(layer + 16);
        const std::int32_t blend = std::int32_t(Word(layer + 20));
        // The angle in steps of the 8192-step table, reduced before the
        // conversion so any time gives a valid index.
        const float steps = Reduce(spin * time * (8192.0f / (MathLib::gPI + MathLib::gPI)), 8192.0f);
        // The mask also wraps negative angles: -2048 steps become 6144, the same direction. Cosine
        // is read a quarter turn further on, 8192 / 4 = 2048 entries.
        const unsigned k = unsigned(int(steps)) & 0x1FFFu;
        const float sn = MathLib::Sine_Table[k], cs = MathLib::Sine_Table[(k + 2048u) & 0x1FFFu];
        // p' = p x T(-0.5, -0.5) x R x T(0.5 + su t, 0.5 + sv t), R rows
        // (cos, sin), (-sin, cos).
        float a = cs, b = sn, c = -sn, d = cs;
        // The layer turns about its centre (0.5, 0.5). Without spin, cos = 1 and sin = 0, so the
        // halves cancel and tx is just scrollU * time.
        float tx = -0.5f * cs + 0.5f * sn + 0.5f + scrollU * time;
        float ty = -0.5f * sn - 0.5f * cs + 0.5f + scrollV * time;
        // Swapping the two output columns exchanges U and V for a texture stored with its axes
        // flipped.
        if (texture->Flipped()) {
            std::swap(a, b);
            std::swap(c, d);
            std::swap(tx, ty);
        }
        // Keeps only the fraction so the offset does not grow with game time: 37.25 becomes 0.25.
        tx = std::isfinite(tx) ? std::fmod(tx, 1.0f) : 0.0f;
        ty = std::isfinite(ty) ? std::fmod(ty, 1.0f) : 0.0f;
        texture->Select(renderer);
        if (i == 1) {
            // Later layers keep the alpha the first one wrote.
            s.Reserve(16 * 3);
            s.OpenGsPacket(1, r.mAPlusDTag);
            // The mask protects the top 8 bits of each pixel, the alpha. Width 2 counts units of
            // 64 pixels, giving 128.
            s.AD(gs::FRAME_1, gs::Frame(r.mOffscreen->mBlock / 32, 2, gs::PSMCT32, 0xFF000000u));
            s.ClosePacket();
        }
        switch (blend) {
        case 0: AlphaPacket(s, r.mAPlusDTag, 0x8000000048ull); break;
        case 1: AlphaPacket(s, r.mAPlusDTag, 0x8000000042ull); break;
        case 2: AlphaPacket(s, r.mAPlusDTag, 0x8000000044ull); break;
        case 3: AlphaPacket(s, r.mAPlusDTag, 0x80000000A8ull); break;
        default: break; // the previous blend stays
        }
        s.Reserve(16 * 11);
        s.OpenPacket();
        // Ten quadwords: the GIF tag, one colour, and a texture coordinate and a position for each
        // of four vertices.
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + 10);
        s.PutQuad(1u | (1ull << 15) | (1ull << 46) | (0x5Cull << 47) | (9ull << 60), 0x525252521ull);
        s.Put32(colour & 0xFF); s.Put32((colour >> 8) & 0xFF); s.Put32((colour >> 16) & 0xFF); s.Put32(colour >> 24);
        const float uv[4][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const std::uint32_t xy[4][2] = {{0, 0}, {0x800, 0}, {0, 0x800}, {0x800, 0x800}};
        for (int v = 0; v < 4; ++v) {
            const float u = uv[v][0], w = uv[v][1];
            // Each corner as a row vector times the matrix, plus the offset. The corner order,
            // left-right then top-bottom, forms a two-triangle strip.
            s.Put32(std::bit_cast<std::uint32_t>(u * a + w * c + tx));
            s.Put32(std::bit_cast<std::uint32_t>(u * b + w * d + ty));
            s.Put32(std::bit_cast<std::uint32_t>(1.0f));
            s.Put32(0);
            s.Put32(xy[v][0]); s.Put32(xy[v][1]); s.Put32(0xFFFFFFFFu); s.Put32(0);
        }
        s.ClosePacket();
    }
    gComposing = false;
    r.mView.mBufferSet = r.mSavedBufferSet;
    if (r.mView.mBufferSet) r.mView.mBufferSet->Select(renderer);
    std::uint64_t zbuf = r.mZBuf;
    // The draw environment's depth buffer setting wins over the renderer's own when there is one.
    if (r.mDrawEnv) std::memcpy(&zbuf, &r.mDrawEnv->zbuf1, 8);
    s.Reserve(16 * 5);
    s.OpenGsPacket(3, r.mAPlusDTag);
    s.AD(gs::ZBUF_1, zbuf);
    // The layers may have changed the blend mode, so it is set back for what is drawn next.
    s.AD(gs::ALPHA_1, 0x8000000044ull);
    // The clear left the depth test at ALWAYS: later meshes would show
    // through walls.
    s.AD(gs::TEST_1, 0x517FB);
    s.ClosePacket();
    // Bound as a texture only after drawing has left the buffer.
    r.mOffscreenTexture->Select(renderer);
}

// Size and orientation come from frame 0, whatever frame Select is showing, so the frames of one
// animation need to agree in both.
TTextureBase* TTextureAnimationInstance::FirstFrame() const {
    std::uint32_t animation = Word(mRecord + 12);
    if (!animation || Word(animation) == 0) return nullptr;
    std::uint32_t frames = Word(animation + 4);
    return frames ? TextureAt(Word(frames)) : nullptr;
}

void TTextureAnimationInstance::GetWidthHeight(unsigned int* width, unsigned int* height) {
    if (TTextureBase* t = FirstFrame()) t->GetWidthHeight(width, height);
    else *width = *height = 0;
}

void TTextureAnimationInstance::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    if (TTextureBase* t = FirstFrame()) t->GetWidthHeightRaw(width, height);
    else width = height = 0;
}

// An animation without a usable first frame counts as not flipped.
bool TTextureAnimationInstance::Flipped() {
    TTextureBase* t = FirstFrame();
    return t && t->Flipped();
}

void TTextureComposition::GetWidthHeight(unsigned int* width, unsigned int* height) {
    *width = Word(mRecord + 12);
    *height = Word(mRecord + 16);
}

void TTextureComposition::GetWidthHeightRaw(unsigned int& width, unsigned int& height) {
    width = Word(mRecord + 12);
    height = Word(mRecord + 16);
}

void CreateWhiteTexture() {
    TBitmapHeader h{0, 8, 8, 3, 3};
    gWhiteTexture = LoadTexture(&h, nullptr, &LoadWhitePixels);
    // Publishes the record address in the pointer table; 0 stands for a failed load.
    gPointerTable[6].mAddress = gWhiteTexture ? gWhiteTexture->RecordAddress() : 0;
}
