// The glass pane renderable and its factory.
#include "Vorn/Glass.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"

namespace Vorn {

void Renderer::Render() {
    // Null and 0 to start with, so a source whose Lock sets neither draws nothing.
    const IGlass::Tri* tris = nullptr;
    int count = 0;
    source->Lock(tris, count);
    ITriangleRenderer* triangles = ::theVorn ? ::theVorn->GetTriangleRenderer() : nullptr;
    if (count > 0 && tris && triangles) {
        RsrcManager::ResourcePool* pool = RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
        const int material = triangles->FindMaterial(RsrcManager::ResourceHandle(shader.c_str(), pool));
        // The host triangle renderer answers -1 for a shader it does not hold.
        if (material >= 0) {
            triangles->BeginTriangleList(static_cast<unsigned int>(material), false);
            for (int i = 0; i < count; ++i) {
                const Colour colour(1.0f, 1.0f, 1.0f, tris[i].alpha);
                for (const IGlass::Tri::Vertex& v : tris[i].v)
                    triangles->RegisterVertex({v.position, v.uv.x, v.uv.y, colour});
            }
            triangles->End();
        }
    }
    source->Unlock();
}

Glass::~Glass() {
    for (auto& entry : renderers) delete entry.second.renderer;
}

void Glass::AddSource(ISource* source, const char* shader) {
    if (!source || renderers.count(source)) return;
    // The counter is not wound back on removal, so a source that is removed and added again gets a
    // higher number and draws last.
    renderers[source] = {added++, new Renderer(source, shader)};
}

// Deletes the renderer but not the source. Call it before the source is destroyed, because Update
// goes on locking every source still registered.
void Glass::RemoveSource(ISource* source) {
    auto it = renderers.find(source);
    if (it == renderers.end()) return;
    delete it->second.renderer;
    renderers.erase(it);
}

void Glass::Update() {
    std::vector<const Entry*> order;
    order.reserve(renderers.size());
    for (const auto& entry : renderers) order.push_back(&entry.second);
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->order < b->order; });
    // The list points into the map, so a source must not call RemoveSource from its Lock or
    // Unlock. One added meanwhile leaves these pointers valid and is first drawn by the next
    // Update.
    for (const Entry* e : order) e->renderer->Render();
}

void Glass::SetInstanceName(const char* text) {
    std::memset(name, 0, sizeof name);
    // At most 16 characters go into the 17 zeroed bytes, so the last byte stays as the terminator
    // and longer names are cut.
    if (text) std::strncpy(name, text, 16);
}

IRenderable* CreateGlass() {
    return new Glass;
}

bool GlassFactory::InstanceSupported(const char* extension, int length) const {
    // Only the first length characters are compared, without case: ".GLASS" with length 6 matches
    // too, while ".glass_pane2" with length 12 does not.
    return extension && length >= 0 && strncasecmp(extension, ".glass_pane", static_cast<std::size_t>(length)) == 0;
}

IRenderable* GlassFactory::CreateInstance(const RsrcManager::ResourceHandle&) {
    return CreateGlass();
}

} // namespace Vorn
