// Shader resources and screen sprites.
#include "Vorn/HostRender.h"

#include <strings.h>

#include <cmath>
#include <cstring>

#include "Vorn/FileManager.h"
#include "Vorn/InstanceFactory.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBFrame.h"

namespace Vorn {

namespace {
// A shader file is small text; anything larger is not one of ours.
constexpr unsigned int kMaxShaderBytes = 65536;

} // namespace

ShaderResource* FindShaderResource(const RsrcManager::ResourceHandle& handle) {
    if (!handle.pool || !handle.name) return nullptr;
    std::string key;
    if (!RsrcManager::ResourcePool::NormaliseName(handle.name, key)) return nullptr;
    auto it = handle.pool->resources.find(key);
    return it == handle.pool->resources.end() ? nullptr : dynamic_cast<ShaderResource*>(it->second);
}

RsrcManager::IResource* ShaderResourceFactory::LoadResource(RsrcManager::FileLoader* loader, const char* name,
                                                    const char* extension, int extensionLength,
                                                    RsrcManager::ResourcePool*) {
    static constexpr char kExt[] = ".shader";
    const int want = static_cast<int>(sizeof kExt - 1);
    if (!loader || !name || !extension) return nullptr;
    const int length = static_cast<int>(::strnlen(extension, static_cast<std::size_t>(want) + 1));
    if ((extensionLength < length ? extensionLength : length) != want || ::strncasecmp(extension, kExt, want) != 0)
        return nullptr;
    IFile* file = loader->LoadFile(name, kResourceFile);
    if (!file) return nullptr;
    std::string text;
    unsigned int size = file->GetSize();
    if (size <= kMaxShaderBytes) {
        text.resize(size);
        if (size && !file->Read(text.data(), static_cast<int>(size))) text.clear();
    }
    delete file;
    return new ShaderResource(name, text);
}

void SpriteInstance::SetCorner(int corner, float x, float y) {
    if (Valid(corner)) corners_[corner] = {x, y};
}
MathLib::Vec2f SpriteInstance::GetCorner(int corner) const {
    return Valid(corner) ? corners_[corner] : MathLib::Vec2f{0.0f, 0.0f};
}
void SpriteInstance::SetCornerColour(int corner, const Colour& colour) {
    if (Valid(corner)) colours_[corner] = colour;
}
Colour SpriteInstance::GetCornerColour(int corner) const {
    return Valid(corner) ? colours_[corner] : Colour();
}

const MathLib::BBox3& SpriteInstance::GetBounds() const {
    const MathLib::Vec3f first{corners_[0].x, corners_[0].y, 0.0f};
    MathLib::BBox3 box(first, first);
    for (const MathLib::Vec2f& c : corners_) box.Add(MathLib::Vec3f{c.x, c.y, 0.0f});
    bounds_ = box;
    return bounds_;
}

} // namespace Vorn
