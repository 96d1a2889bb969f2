// 2D sprites and their renderer.
#include "backend/2dsprite.h"

#include <cstring>
#include <new>

#include "backend/2dsprite_p.h"
#include "backend/gamedata.h"
#include "backend/gsregs.h"
#include "backend/memorymanager.h"
#include "backend/qibobjects.h"
#include "backend/renderer.h"
#include "backend/texture.h"
#include "backend/view.h"

// Keeps 2D sprites as ready-made GIF packets and copies them into the renderer's DMA stream. Each
// sprite holds two packet layouts, one with a shared colour and one with a colour per vertex; the
// setters patch whichever is active, and Render copies it unchanged. A sprite joins its renderer's
// list on construction and leaves it on destruction, and Render walks that list in creation order.
// Textures are looked up by handle at draw time, so a sprite can outlive its texture and then
// draws white.
T2dSpriteRendererBase* T2dSpriteRendererBase::firstRenderer = nullptr;

T2dSpriteRendererBase::T2dSpriteRendererBase() {
    mHead = mTail = nullptr;
    mPrevRenderer = nullptr;
    // New renderers go in at the head, so the global list runs from newest to oldest.
    mNextRenderer = firstRenderer;
    if (firstRenderer) firstRenderer->mPrevRenderer = this;
    firstRenderer = this;
}

T2dSpriteRendererBase::~T2dSpriteRendererBase() {
    if (mPrevRenderer) mPrevRenderer->mNextRenderer = mNextRenderer;
    else if (firstRenderer == this) firstRenderer = mNextRenderer;
    if (mNextRenderer) mNextRenderer->mPrevRenderer = mPrevRenderer;
}

T2dSpriteRenderer::T2dSpriteRenderer() { BuildSpriteGifTags(); }

// Detaches the sprites without deleting them. With a null renderer, a sprite's own destructor
// later skips its unlinking.
T2dSpriteRenderer::~T2dSpriteRenderer() {
    for (T2dSprite* s = mHead; s;) {
        T2dSprite* next = s->mNext;
        s->mPrev = s->mNext = nullptr;
        s->mRenderer = nullptr;
        s = next;
    }
    mHead = mTail = nullptr;
}

namespace {

// The rectangle sprites draw into: the current view's buffer set.
const TBufferSet* SpriteTarget(const TRenderer* r) {
    // Prefers the current view's buffers, then the renderer's view, then the display set, which
    // may itself be null; Render has defaults for that.
    if (GameData && GameData->mView && GameData->mView->mBufferSet) return GameData->mView->mBufferSet;
    return r->mView.mBufferSet ? r->mView.mBufferSet : r->mDisplay;
}

// Picture rows below the 16 the screen keeps: not below 0, at most 448.
int PictureRows(std::uint32_t height) {
    int h = int(height) - 16;
    if (h > 448) h = 448;
    return h < 0 ? 0 : h;
}

} // namespace

// Sets up the registers, draws the enabled sprites, then writes an offset and scissor for what
// follows. The packets are copied into the stream, so a sprite may change or go away once this
// returns.
void T2dSpriteRenderer::Render(TRenderer* r) {
    if (!r) return;
    DmaStream& s = r->mStream;
    const TBufferSet* b = SpriteTarget(r);
    const unsigned x = b ? b->mXOffset : 0, y = b ? b->mYOffset : 0;
    const unsigned width = b ? b->mWidth : 640, height = b ? b->mHeight : 224;
    std::uint64_t zbuf = 0;
    if (r->mDrawEnv) std::memcpy(&zbuf, &r->mDrawEnv->zbuf1, 8);
    const int rows = PictureRows(height);
    const int y0 = int(y) - 16 > 0 ? int(y) - 16 : 0;
    const int y1 = y0 + rows - 1 > 0 ? y0 + rows - 1 : 0;
    if (!s.Reserve(16 * 10)) return;
    s.OpenGsPacket(7, r->mAPlusDTag);
    s.AD(gs::CLAMP_1, 5);
    s.AD(gs::ALPHA_1, 0x0000008000000044ull);
    s.AD(gs::PRIM, 0x5C);
    // Offsets are in sixteenths of a pixel, like the vertices. A vertex at (1728, 1824) lands on
    // the buffer's own corner (x, y).
    s.AD(gs::XYOFFSET_1, gs::XyOffset((1728 - x) * 16, (1824 - y) * 16));
    s.AD(gs::SCISSOR_1, gs::Scissor(x, x + width - 1, unsigned(y0), unsigned(y1)));
    s.AD(gs::ZBUF_1, zbuf | 0x3A000000ull);
    s.AD(gs::TEST_1, 0x517FB);
    s.ClosePacket();

    TTextureBase* previous = nullptr;
    bool drawn = false;
    for (T2dSprite* sp = mHead; sp; sp = sp->mNext) {
        if (!sp->mEnabled) continue;
        TTextureBase* t = sp->Texture();
        // Neighbours in the list that share a texture need just one Select. The drawn flag covers
        // the first sprite, whose null texture would otherwise equal the initial previous.
        if (!drawn || t != previous) {
            if (t) t->Select(r);
            if (!s.Reserve(16 * 3)) return;
            s.OpenGsPacket(1, r->mAPlusDTag);
            // Written again so that drawing does not depend on what Select left in the register.
            s.AD(gs::PRIM, 0x5C);
            s.ClosePacket();
            previous = t;
            drawn = true;
        }
        const unsigned q = sp->PacketQwords();
        if (!s.Reserve(16 * (q + 1))) return;
        s.OpenPacket();
        // The DIRECT code's count must equal the quadwords copied below, two 64-bit words for
        // each.
        s.SetTagVif(dma::kVifNop, dma::kVifDirect + q);
        const std::uint8_t* p = sp->Packet();
        for (unsigned i = 0; i < q * 2; ++i) {
            std::uint64_t w;
            std::memcpy(&w, p + 8 * i, 8);
            s.Put64(w);
        }
        s.ClosePacket();
    }

    const int h = rows;
    // Puts y 2048 in the middle of lines h to 2h - 1. For h = 208 that is (2048 - 312) x 16 =
    // 27776; field 0 adds 8, half a line.
    const unsigned ofy = unsigned(2048 - h - h / 2) * 16 + (r->mOddField == 0 ? 8 : 0);
    if (!s.Reserve(16 * 5)) return;
    s.OpenGsPacket(2, r->mAPlusDTag);
    s.AD(gs::XYOFFSET_1, gs::XyOffset((2048 - x - width / 2) * 16, ofy));
    s.AD(gs::SCISSOR_1, gs::Scissor(x, x + width - 1, unsigned(h), unsigned(2 * h - 1 > 0 ? 2 * h - 1 : 0)));
    s.ClosePacket();
}

// ---- sprites ---------------------------------------------------------------------

void* T2dSprite::operator new(std::size_t bytes) {
    // Uses the memory manager when there is one, and the global heap when it is missing or has no
    // block to give.
    if (manager)
        if (void* p = manager->Allocate(static_cast<unsigned>(bytes))) return p;
    return ::operator new(bytes);
}

void T2dSprite::operator delete(void* p) { TDynamicMemoryManager::Release(p); }

T2dSprite::T2dSprite(float x, float y, TTextureBase* texture, T2dSpriteRenderer* renderer, bool perVertexColour)
    : mRenderer(renderer) {
    // Both layouts get their tag, their 1.0 and their depth here, because Put32 and PutF later
    // reach only the active one.
    std::memcpy(mPacket, TGifPacket::spriteGifTag, 16);
    std::memcpy(mPacket4, TGifPacket4VertexColor::spriteGifTag4VertexColor, 16);
    const float one = 1.0f;
    std::memcpy(mPacket + 20, &one, 4);
    for (int v = 0; v < 4; ++v) {
        std::memcpy(mPacket4 + 16 + 24 * v + 4, &one, 4);
        const std::uint32_t z = 0xFFFD;
        std::memcpy(mPacket + 32 + 16 * v + 4, &z, 4);
        std::memcpy(mPacket4 + 16 + 24 * v + 16 + 4, &z, 4);
    }
    // Has to be set before the calls below, which choose the packet and its offsets by it.
    mPerVertexColour = perVertexColour;
    mEnabled = true;
    Tint(0x80808080u);
    SetTexture(texture);
    if (renderer) {
        // Appending at the tail makes drawing follow the order of creation.
        mPrev = renderer->mTail;
        mNext = nullptr;
        if (renderer->mTail) renderer->mTail->mNext = this;
        else renderer->mHead = this;
        renderer->mTail = this;
    }
    // The size comes from SetTexture, so the corners can be placed only after it. They run top
    // left, top right, bottom left, bottom right.
    const float w = float(mWidth), h = float(mHeight);
    SetVertexPosition(0, x, y);
    SetVertexPosition(1, x + w, y);
    SetVertexPosition(2, x, y + h);
    SetVertexPosition(3, x + w, y + h);
}

T2dSprite::~T2dSprite() {
    if (!mRenderer) return;
    if (mPrev) mPrev->mNext = mNext;
    else mRenderer->mHead = mNext;
    if (mNext) mNext->mPrev = mPrev;
    else mRenderer->mTail = mPrev;
    mPrev = mNext = nullptr;
}

// The shared layout has 16 bytes per vertex after a 32-byte head, the other 24 bytes after 16. For
// vertex 2 that gives 56 against 72.
unsigned T2dSprite::StOffset(int v) const { return mPerVertexColour ? 16 + 24 * unsigned(v) + 8 : 24 + 16 * unsigned(v); }
unsigned T2dSprite::XyzOffset(int v) const {
    return mPerVertexColour ? 16 + 24 * unsigned(v) + 16 : 32 + 16 * unsigned(v);
}
unsigned T2dSprite::RgbaOffset(int v) const { return 16 + 24 * unsigned(v); }

void T2dSprite::Put32(unsigned off, std::uint32_t v) {
    std::memcpy((mPerVertexColour ? mPacket4 : mPacket) + off, &v, 4);
}
void T2dSprite::PutF(unsigned off, float v) { std::memcpy((mPerVertexColour ? mPacket4 : mPacket) + off, &v, 4); }

// Updates orientation, texture coordinates and size, but leaves the corner positions alone; a
// texture of another size needs SetVertexPosition as well.
void T2dSprite::SetTexture(TTextureBase* texture) {
    // A sprite without a texture draws white (it would have nothing to ask
    // its orientation or size of).
    if (!texture) texture = gWhiteTexture;
    mTexture = texture;
    // The sprite may outlive the package layer that owns its texture (any
    // kind: image, animation, composition): it holds the texture's handle,
    // which goes stale with the layer, and draws white after that.
    mTextureHandle = 0;
    if (auto* physical = dynamic_cast<TPhysicalTexture*>(texture)) {
        const std::uint32_t h = physical->U32(0);
        // The texture's own word is accepted as a handle only if the registry leads from it back
        // to this same object.
        if (h && QibObject(h, QibFamily::Texture) == static_cast<TTextureBase*>(physical)) mTextureHandle = h;
    }
    if (!mTextureHandle && texture) mTextureHandle = QibHandleOf(texture, QibFamily::Texture);
    if (!texture) {
        mFlipped = false;
        mWidth = mHeight = 0;
        return;
    }
    mFlipped = texture->Flipped();
    // Indexed by mFlipped: the second table swaps s and t, so the top right corner takes (0, 1)
    // instead of (1, 0).
    static const float kCorners[2][4][2] = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}, {{0, 0}, {0, 1}, {1, 0}, {1, 1}}};
    for (int v = 0; v < 4; ++v) SetVertexUV(v, kCorners[mFlipped][v][0], kCorners[mFlipped][v][1]);
    unsigned w = 0, h = 0;
    texture->GetWidthHeight(&w, &h);
    mWidth = w;
    mHeight = h;
}

TTextureBase* T2dSprite::Texture() const {
    // Without a handle the raw pointer is all there is, so such a texture has to outlive the
    // sprite.
    if (!mTextureHandle) return mTexture;
    auto* t = static_cast<TTextureBase*>(QibObject(mTextureHandle, QibFamily::Texture));
    return t ? t : gWhiteTexture;
}

void T2dSprite::SetVertexPosition(int vertex, float x, float y) {
    if (vertex < 0 || vertex > 3) return;
    auto fixed = [](float v) -> std::uint32_t {
        if (!(v > 0.0f)) return 0; // below the screen, or not a number
        // 4095 x 16 = 65520 still fits 16 bits; a larger x would spill into y. As an example,
        // 1728.5 becomes 27656.
        if (v > 4095.0f) v = 4095.0f;
        return std::uint32_t(v * 16.0f);
    };
    Put32(XyzOffset(vertex), fixed(x) | (fixed(y) << 16));
}

void T2dSprite::SetVertexUV(int vertex, float s, float t) {
    if (vertex < 0 || vertex > 3) return;
    PutF(StOffset(vertex), s);
    PutF(StOffset(vertex) + 4, t);
}

void T2dSprite::SetColour(int corner, int r, int g, int b, int a) {
    if (!mPerVertexColour || corner < 0 || corner > 3) return;
    // Corners go round the rectangle while vertices go row by row, so corner 2 is vertex 3, the
    // bottom right.
    static const int kVertexOfCorner[4] = {0, 1, 3, 2};
    // The parts are added without masking, so keep each within 0 to 255: a red of 256 would raise
    // green by one.
    const std::uint32_t c = std::uint32_t(r) + (std::uint32_t(g) << 8) + (std::uint32_t(b) << 16) +
                            (std::uint32_t(a) << 24);
    Put32(RgbaOffset(kVertexOfCorner[corner]), c);
}

void T2dSprite::Tint(std::uint32_t colour) {
    if (mPerVertexColour) {
        // Replaces the colours SetColour gave to single corners.
        for (int v = 0; v < 4; ++v) std::memcpy(mPacket4 + RgbaOffset(v), &colour, 4);
    } else {
        std::memcpy(mPacket + 16, &colour, 4);
    }
}

void T2dSprite::Tint(int r, int g, int b, int a) {
    Tint(std::uint32_t(r) | (std::uint32_t(g) << 8) | (std::uint32_t(b) << 16) | (std::uint32_t(a) << 24));
}

void T2dSprite::SetZ(std::uint32_t z) {
    // Depth is the word after each packed x and y, and only the active layout is changed.
    for (int v = 0; v < 4; ++v) Put32(XyzOffset(v) + 4, z);
}
