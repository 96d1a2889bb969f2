// 2D sprites: textured screen-space quads drawn after the 3D scene, each
// keeping its own ready-made GIF packet that the setters write into.
#pragma once

#include <cstdint>

class TRenderer;
class TTextureBase;
class T2dSprite;
class T2dSpriteRenderer;

class T2dSpriteRendererBase {
public:
    // An empty list; the renderer goes to the front of the global list.
    T2dSpriteRendererBase();
    virtual ~T2dSpriteRendererBase();
    T2dSpriteRendererBase(const T2dSpriteRendererBase&) = delete;
    T2dSpriteRendererBase& operator=(const T2dSpriteRendererBase&) = delete;

    T2dSprite* mHead = nullptr;
    T2dSprite* mTail = nullptr;
    T2dSpriteRendererBase* mPrevRenderer = nullptr;
    T2dSpriteRendererBase* mNextRenderer = nullptr;

    static T2dSpriteRendererBase* firstRenderer;
};

class T2dSpriteRenderer : public T2dSpriteRendererBase {
public:
    // Builds the class-wide GIF tag templates.
    T2dSpriteRenderer();
    // Unlinks every sprite still in the list (their owners delete them).
    ~T2dSpriteRenderer() override;
    // The sprites in list order into the renderer's push buffer, between a
    // state packet and a restore packet.
    void Render(TRenderer* renderer);
};

class T2dSprite {
public:
    // Placed at (x, y) with the texture's size; a null texture takes the
    // white texture. Appended to the renderer's list.
    T2dSprite(float x, float y, TTextureBase* texture, T2dSpriteRenderer* renderer, bool perVertexColour);
    ~T2dSprite();
    T2dSprite(const T2dSprite&) = delete;
    T2dSprite& operator=(const T2dSprite&) = delete;
    // Sprites live in the dynamic heap that allocated them.
    static void* operator new(std::size_t bytes);
    static void operator delete(void* p);

    void SetTexture(TTextureBase* texture);
    // Vertex 0 top-left, 1 top-right, 2 bottom-left, 3 bottom-right.
    void SetVertexPosition(int vertex, float x, float y);
    void SetVertexUV(int vertex, float s, float t);
    // Corner 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left; only
    // for four-colour sprites.
    void SetColour(int corner, int r, int g, int b, int a);
    void Tint(std::uint32_t colour);
    void Tint(int r, int g, int b, int a);
    void SetZ(std::uint32_t z);
    unsigned getWidth() const { return mWidth; }
    unsigned getHeight() const { return mHeight; }
    // The texture to draw with: the white texture once the one set has gone
    // with its package layer.
    TTextureBase* Texture() const;

    // Packet access (tests and the renderer).
    const std::uint8_t* Packet() const { return mPerVertexColour ? mPacket4 : mPacket; }
    unsigned PacketQwords() const { return mPerVertexColour ? 7 : 6; }

    bool mFlipped = false;
    std::uint32_t mWidth = 0, mHeight = 0;
    T2dSprite* mPrev = nullptr;
    T2dSprite* mNext = nullptr;
    T2dSpriteRenderer* mRenderer = nullptr;
    alignas(16) std::uint8_t mPacket[96] = {};
    alignas(16) std::uint8_t mPacket4[112] = {};
    bool mEnabled = true;
    bool mPerVertexColour = false;
    // The texture set, and its handle when it is a registered object (a
    // stale handle means the texture has gone).
    TTextureBase* mTexture = nullptr;
    std::uint32_t mTextureHandle = 0;

private:
    // Byte offsets of a vertex's registers in the packet in use.
    unsigned StOffset(int vertex) const;
    unsigned XyzOffset(int vertex) const;
    unsigned RgbaOffset(int vertex) const;
    void Put32(unsigned offset, std::uint32_t v);
    void PutF(unsigned offset, float v);
};
