/*
 * Passes sprite calls to the back-end sprite, which the Sprite owns from Create until its
 * destructor, and keeps its own copy of the enabled flag and priority for reading back.
 */
#include "Vorn/Sprite.h"

#include "Vorn/PS2/QIBSprites.h"

namespace Vorn {

Sprite* Sprite::Create(const RsrcManager::ResourceHandle& handle, bool perVertexColour) {
    // A handle without a pool searches all packages.
    const int packages = handle.pool ? static_cast<int>(handle.pool->packageFlags)
                                     : static_cast<int>(RsrcManager::ResourcePool::kAllPackages);
    T2dSprite* t = QIBCreateSprite(handle.name, packages, perVertexColour);
    // Null is returned here so that no Sprite exists without a back-end sprite.
    return t ? new Sprite(t) : nullptr;
}

Sprite::~Sprite() { QIBDeleteSprite(sprite); }

void Sprite::Enable(bool on) {
    enabled = on;
    QIBEnable(sprite, on);
}

void Sprite::SetVertexPosition(int vertex, float x, float y) { QIBSetSpriteVertexPosition(sprite, vertex, x, y); }

void Sprite::SetVertexUV(int vertex, float u, float v) { QIBSetSpriteVertexUV(sprite, vertex, u, v); }

void Sprite::SetVertexColour(int, const Colour& c) {
    QIBSpriteTint(sprite, c.Red(), c.Green(), c.Blue(), c.Alpha());
}

void Sprite::SetPriorityOrder(float z) {
    priority = z;
    QIBSetZ(sprite, z);
}

int Sprite::GetHeight() const { return QIBSpriteGetHeight(sprite); }
int Sprite::GetWidth() const { return QIBSpriteGetWidth(sprite); }

} // namespace Vorn
