// The point-sprite bridge.
#include "Vorn/PS2/QIBPointSprites.h"

#include "backend/gamedata.h"
#include "backend/renderer.h"
#include "backend/texture.h"

namespace Vorn {

// Select comes before the draw because PointSpriteRenderer isn't given the texture; when
// gWhiteTexture is null too, the renderer keeps the selection it had.
void QIBRenderPointSprites(int count, MathLib::Vec4f* positions, int* colours, int blending, TTexture* texture) {
    TRenderer* r = GameData ? GameData->mRenderer : nullptr;
    if (!r) return;
    if (!texture) texture = gWhiteTexture;
    if (texture) texture->Select(r);
    r->PointSpriteRenderer(count, positions, colours, blending);
}

} // namespace Vorn
