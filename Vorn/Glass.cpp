// The host glass renderable.
#include "Vorn/Glass.h"

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"

namespace Vorn {

void HostGlass::AddSource(ISource* source, const char* shader) {
    if (!source) return;
    for (Entry& e : sources)
        if (e.source == source) {
            e.shader = shader ? shader : "";
            return;
        }
    sources.push_back({source, shader ? shader : ""});
}

void HostGlass::RemoveSource(ISource* source) {
    for (auto it = sources.begin(); it != sources.end(); ++it)
        if (it->source == source) {
            sources.erase(it);
            return;
        }
}

void HostGlass::Update() {
    // Each source is locked, drawn and unlocked before the next is locked:
    // sources may share one triangle buffer.
    for (const Entry& e : sources) {
        const Tri* tris = nullptr;
        int count = 0;
        e.source->Lock(tris, count);
        ITriangleRenderer* renderer = theVorn ? theVorn->GetTriangleRenderer() : nullptr;
        if (count > 0 && tris && renderer) {
            RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
            const int material = renderer->FindMaterial(RsrcManager::ResourceHandle(e.shader.c_str(), pool));
            if (material >= 0) {
                renderer->BeginTriangleList(static_cast<unsigned int>(material), false);
                for (int i = 0; i < count; ++i) {
                    const Colour colour(1.0f, 1.0f, 1.0f, tris[i].alpha);
                    for (const Tri::Vertex& v : tris[i].v)
                        renderer->RegisterVertex({v.position, v.uv.x, v.uv.y, colour});
                }
                renderer->End();
            }
        }
        e.source->Unlock();
    }
}

} // namespace Vorn
