// The HUD graphic wrapper.
#include "hud/HUDGraphic.h"

#include "Components/MathLib/matrix.h"
#include "Vorn/Render.h"
#include "Vorn/Renderable.h"
#include "Vorn/Sprite.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"

// Puts a textured quad on screen through a renderer sprite instance. Create asks the renderer for
// an instance of the named resource, takes its sprite interface and wraps both pointers in one
// object. Corner, UV, colour and priority calls go to the sprite interface, while visibility goes
// to the renderable itself. Either pointer may be null, and each setter checks the one it uses, so
// callers need no test of their own.
IHUDGraphic* (*IHUDGraphic::createHook)(const char* name) = nullptr;
int IHUDGraphic::graphicsMade = 0;
int IHUDGraphic::graphicsUnresolved = 0;

IHUDGraphic* IHUDGraphic::Create(const char* name) {
    // A hooked graphic returns here, before the counters, so those count only graphics made
    // through the renderer.
    if (createHook) return createHook(name);
    Vorn::IRenderable* renderable = nullptr;
    if (theVorn && name) {
        RsrcManager::ResourceMgr* resources = RsrcManager::ResourceMgr::GetSingleton();
        RsrcManager::ResourcePool* pool = resources ? resources->GetDefaultResourcePool() : nullptr;
        renderable = theVorn->CreateInstance(RsrcManager::ResourceHandle(name, pool), MathLib::Matrix::_identity, nullptr);
    }
    Vorn::ISpritePlottable* plottable = renderable ? renderable->GetSpritePlottableInterface() : nullptr;
    ++graphicsMade;
    if (!plottable) ++graphicsUnresolved;
    // Graphics are made by the hundred when a HUD is built: only a name
    // that does not resolve gets its own line.
    if (!plottable && platform::TraceOn("hud")) scePrintf("hud: graphic \"%s\": not found\n", name ? name : "(null)");
    return new HUDGraphic(renderable, plottable);
}

HUDGraphic::~HUDGraphic() {
    // Only the renderable is deleted: the sprite interface was obtained from it and is not owned
    // separately.
    delete renderable;
}

void HUDGraphic::SetVertexPosition(int vertex, float x, float y) {
    if (plottable) plottable->SetVertexPosition(vertex, x, y);
}

void HUDGraphic::SetQuad(float x, float y, float w, float h) {
    // For x 10, y 20, w 30, h 40 the corners are (10, 20), (40, 20), (10, 60) and (40, 60).
    SetVertexPosition(0, x, y);
    SetVertexPosition(1, x + w, y);
    SetVertexPosition(2, x, y + h);
    SetVertexPosition(3, x + w, y + h);
}

void HUDGraphic::SetVertexUV(int vertex, float u, float v) {
    if (plottable) plottable->SetVertexUV(vertex, u, v);
}

void HUDGraphic::SetColour(const MathLib::Vec4f& colour) {
    if (!plottable) return;
    const Vorn::Colour c(colour);
    for (int v = 0; v < 4; ++v) plottable->SetVertexColour(v, c);
}

void HUDGraphic::SetVisibility(bool visible) {
    if (renderable) renderable->Enable(visible);
}

void HUDGraphic::SetPriorityOrder(float priority) {
    if (plottable) plottable->SetPriorityOrder(priority);
}
