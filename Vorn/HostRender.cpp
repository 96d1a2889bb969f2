// The host renderer's drawing side: screen text, quads, shader materials
// and sprites, kept per frame.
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

void HostFrame::DebugText(const char* text, float x, float y, const Colour& colour) {
    if (!text || current.text.size() >= kMaxItems) return;
    current.text.push_back({text, x, y, colour});
}

void HostFrame::DebugLine(const MathLib::Vec3f& from, const MathLib::Vec3f& to, const Colour& colour) {
    if (current.lines.size() >= kMaxItems) return;
    current.lines.push_back({from, to, colour});
}

void HostFrame::DebugDrawBounds(const MathLib::BBox3& box, const MathLib::Matrix& m, const Colour& colour) {
    MathLib::Vec3f c[8];
    for (int i = 0; i < 8; ++i) {
        MathLib::Vec3f p{(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                         (i & 4) ? box.max.z : box.min.z};
        c[i] = MathLib::Vec3f{p.x * m.row[0].x + p.y * m.row[1].x + p.z * m.row[2].x + m.row[3].x,
                              p.x * m.row[0].y + p.y * m.row[1].y + p.z * m.row[2].y + m.row[3].y,
                              p.x * m.row[0].z + p.y * m.row[1].z + p.z * m.row[2].z + m.row[3].z};
    }
    // Corners differing in one bit share an edge.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit)) DebugLine(c[i], c[i | bit], colour);
}

int HostFrame::FindMaterial(const RsrcManager::ResourceHandle& handle) {
    ShaderResource* shader = FindShaderResource(handle);
    if (!shader) return -1;
    for (std::size_t i = 0; i < materials.size(); ++i)
        if (materials[i] == shader) return static_cast<int>(i);
    materials.push_back(shader);
    return static_cast<int>(materials.size() - 1);
}

IMaterial* HostFrame::GetMaterial(int number) {
    if (number < 0 || static_cast<std::size_t>(number) >= materials.size()) return nullptr;
    return materials[static_cast<std::size_t>(number)];
}

void HostFrame::BeginTriangleList(unsigned int material, bool) {
    listOpen = current.triangles.size() < kMaxItems;
    if (!listOpen) return;
    TriangleListRecord record;
    IMaterial* m = material < materials.size() ? materials[material] : nullptr;
    record.material = m ? m->GetName() : "";
    current.triangles.push_back(std::move(record));
}

void HostFrame::BeginTriangleStrip(unsigned int material, bool flag) {
    BeginTriangleList(material, flag);
    if (listOpen) current.triangles.back().strip = true;
}

void HostFrame::RegisterVertex(const TriangleVertex& vertex) {
    if (!listOpen) return;
    TriangleListRecord& record = current.triangles.back();
    if (record.vertices.size() >= kMaxItems * 16) return;
    record.vertices.push_back(vertex.position);
    record.uvs.push_back({vertex.u, vertex.v});
    record.colours.push_back(vertex.colour);
}

void HostFrame::End() {
    listOpen = false;
}

void HostFrame::Reset() {
    listOpen = false;
    current.triangles.clear();
}

void HostFrame::DrawScreenQuad(const ScreenQuad& quad) {
    if (current.quads.size() < kMaxItems) current.quads.push_back(quad);
}

void HostFrame::End(const Colour& background) {
    current.background = background;
    last = std::move(current);
    current = FrameRecord();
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
