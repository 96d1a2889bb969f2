/*
 * Makes 2D sprites on textures already loaded and turns the caller's units into the back end's:
 * pixels into offset screen coordinates, colours into halves, depth into the top eighth of its
 * range. A sprite is created first and then placed, coloured and switched through its pointer
 * until it is deleted. A null sprite is ignored, or has size 0.
 */
#include "Vorn/PS2/QIBSprites.h"

#include "Vorn/PS2/QIBPackages.h"
#include "backend/2dsprite.h"
#include "backend/display.h"
#include "backend/gamedata.h"
#include "backend/renderer.h"

namespace Vorn {

T2dSprite* QIBCreateSprite(const char* name, int handle, bool perVertexColour) {
    TTextureBase* texture = name ? QIBFindTexture(name, handle) : nullptr;
    if (!texture) return nullptr;
    T2dSprite* s = new T2dSprite(0.0f, 0.0f, texture, GameData ? GameData->mSpriteRenderer : nullptr,
                                 perVertexColour);
    // Size 0 x 0 until the game places its corners.
    for (int v = 0; v < 4; ++v) s->SetVertexPosition(v, 0.0f, 0.0f);
    return s;
}

void QIBDeleteSprite(T2dSprite* sprite) { delete sprite; }

void QIBSpriteTint(T2dSprite* sprite, int r, int g, int b, int a) {
    // Integer halving: 255 becomes 127 and 1 becomes 0.
    if (sprite) sprite->Tint(r / 2, g / 2, b / 2, a / 2);
}

void QIBSetVertexColour(T2dSprite* sprite, int vertex, int r, int g, int b, int a) {
    if (sprite && vertex >= 0 && vertex <= 3) sprite->SetColour(vertex, r / 2, g / 2, b / 2, a / 2);
}

void QIBSetSpriteVertexPosition(T2dSprite* sprite, int vertex, float x, float y) {
    if (!sprite || vertex < 0 || vertex > 3) return;
    // Field mode halves y before its own offset: y 100 becomes 1908 in frame mode and 1986 in
    // field mode.
    const float gy = Display.mFrameMode ? y + 1808.0f : y * 0.5f + 1936.0f;
    sprite->SetVertexPosition(vertex, x + 1728.0f, gy);
}

void QIBSetSpriteVertexUV(T2dSprite* sprite, int vertex, float u, float v) {
    if (sprite && vertex >= 0 && vertex <= 3) sprite->SetVertexUV(vertex, u, v);
}

void QIBEnable(T2dSprite* sprite, bool on) {
    if (sprite) sprite->mEnabled = on;
}

void QIBSetZ(T2dSprite* sprite, float z) {
    if (!sprite) return;
    // A negative z converted to unsigned would wrap to a huge depth.
    if (!(z >= 0.0f)) z = 0.0f;
    if (z > 1.0f) z = 1.0f;
    const float m = MaximumDepthValue(static_cast<unsigned>(Display.mZFormat));
    // The base is seven eighths of m and z spans the last eighth: with m 800, z 0.5 gives 50 + 700
    // = 750.
    sprite->SetZ(static_cast<unsigned>(z * m * 0.125f) + static_cast<unsigned>(m - m * 0.125f));
}

int QIBSpriteGetWidth(T2dSprite* sprite) { return sprite ? static_cast<int>(sprite->getWidth()) : 0; }
int QIBSpriteGetHeight(T2dSprite* sprite) { return sprite ? static_cast<int>(sprite->getHeight()) : 0; }

} // namespace Vorn
