// The engine's instance factories, the manager that holds them, and the
// model resources the model-instance factory makes instances of.
#include "Vorn/InstanceFactory.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "Vorn/Glass.h"
#include "Vorn/HostRender.h"
#include "Vorn/ModelResource.h"
#include "Vorn/PS2/QIBBaseObj.h"
#include "Vorn/PS2/QIBPackages.h"
#include "Vorn/Sprite.h"
#include "Vorn/ZUVEffect.h"
#include "backend/models.h"
#include "platform/hw/Bus.h"

namespace Vorn {

PS2ModelFactory g_modelFactory;

namespace {
std::uint32_t Le32At(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// The model record a package look-up found (checked to lie in bus memory).
model* RecordOf(void* found) {
    return found ? model::At(platform::hw::BusAddress(found)) : nullptr;
}

// A multi-model record is a count and the address of its model addresses:
// the first model, or null for an empty or damaged record.
model* FirstSubModel(void* multi) {
    if (!multi) return nullptr;
    const std::uint8_t* head = platform::hw::BusPointer(platform::hw::BusAddress(multi), 8);
    if (!head || static_cast<std::int32_t>(Le32At(head)) <= 0) return nullptr;
    const std::uint8_t* first = platform::hw::BusPointer(Le32At(head + 4), 4);
    return first ? model::At(Le32At(first)) : nullptr;
}
} // namespace

const char* GetTypeString(const char* name, int& length) {
    length = 0;
    if (!name) return nullptr;
    const char* dot = std::strrchr(name, '.');
    if (!dot) return nullptr;
    const char* equals = std::strchr(dot, '=');
    length = static_cast<int>(equals ? equals - dot : static_cast<long>(std::strlen(dot)));
    return dot;
}

bool ExtensionMatches(const char* extension, int length, const char* supported) {
    return extension && length > 0 && strncasecmp(extension, supported, static_cast<size_t>(length)) == 0;
}

void InstanceManager::Add(InstanceFactory* factory) {
    if (!factory || std::find(factories.begin(), factories.end(), factory) != factories.end()) return;
    factories.push_back(factory);
}

void InstanceManager::Clear() {
    std::vector<InstanceFactory*> held;
    held.swap(factories);
    for (InstanceFactory* f : held) delete f;
}

IRenderable* InstanceManager::CreateInstance(const RsrcManager::ResourceHandle& handle) {
    int length = 0;
    const char* extension = GetTypeString(handle.name, length);
    if (!extension) return nullptr;
    for (InstanceFactory* f : factories)
        if (f->InstanceSupported(extension, length)) return f->CreateInstance(handle);
    return nullptr;
}

bool ModelInstanceFactory::InstanceSupported(const char* extension, int length) const {
    return ExtensionMatches(extension, length, ".mdl") || ExtensionMatches(extension, length, ".amf") ||
           ExtensionMatches(extension, length, ".mtxt");
}

IRenderable* ModelInstanceFactory::CreateInstance(const RsrcManager::ResourceHandle& handle) {
    if (handle.pool)
        if (auto* m = dynamic_cast<IModel*>(handle.pool->LoadResource(handle.name)))
            if (IRenderable* made = m->CreateRenderable(false)) return made;
    // Models described in memory (RegisterModel), for tests.
    return Vorn::CreateDescribedInstance(handle.name, MathLib::Matrix::_identity, "");
}

bool ShaderFactory::InstanceSupported(const char* extension, int length) const {
    return ExtensionMatches(extension, length, ".shader") || ExtensionMatches(extension, length, ".csf") ||
           ExtensionMatches(extension, length, ".skcsf");
}

// A screen sprite over the package texture of the shader's name; null when no
// package of the handle's pool holds one.
IRenderable* ShaderFactory::CreateInstance(const RsrcManager::ResourceHandle& handle) {
    return Sprite::Create(handle, false);
}

Model::Model(model* record, RsrcManager::ResourcePool* pool, const char* name, void* multiModel)
    : record(record), pool(pool), multiModel(multiModel), name(name ? name : "") {}

// The instance of a package model: its base object draws the record, its
// bones, skeleton and skin come from the record's bone table, and its bounds
// from the base object's box. A multi-model's records are its sub-models.
IRenderable* Model::CreateRenderable(bool) {
    if (!record) return nullptr;
    if (IRenderable* described = Vorn::CreateDescribedInstance(name.c_str(), MathLib::Matrix::_identity, ""))
        return described;
    std::vector<::model*> subModels;
    if (multiModel) {
        const std::uint8_t* head = platform::hw::BusPointer(platform::hw::BusAddress(multiModel), 8);
        const std::int32_t count = head ? static_cast<std::int32_t>(Le32At(head)) : 0;
        for (std::int32_t i = 0; i < count && i < 256; ++i) {
            const std::uint8_t* at = platform::hw::BusPointer(Le32At(head + 4) + 4u * std::uint32_t(i), 4);
            ::model* m = at ? model::At(Le32At(at)) : nullptr;
            if (!m) break;
            subModels.push_back(m);
        }
    }
    auto* made = new ModelInstance(ModelDesc{}, MathLib::Matrix::_identity, "", record, pool, std::move(subModels));
    if (const MathLib::Vec4f* box = QIBGetBounds(made->object))
        made->SetBounds(MathLib::BBox3(MathLib::Vec3f{box[0].x, box[0].y, box[0].z},
                                       MathLib::Vec3f{box[1].x, box[1].y, box[1].z}));
    return made;
}

RsrcManager::IResource* PS2ModelFactory::LoadResource(RsrcManager::FileLoader*, const char* name,
                                                      const char* extension, int length,
                                                      RsrcManager::ResourcePool* pool) {
    const int handle = pool ? static_cast<int>(pool->packageFlags) : static_cast<int>(RsrcManager::ResourcePool::kAllPackages);
    if (ExtensionMatches(extension, length, ".mdl") || ExtensionMatches(extension, length, ".amf"))
        return new Model(RecordOf(QIBFindSingleModel(name, handle)), pool, name);
    if (ExtensionMatches(extension, length, ".mtxt")) {
        void* multi = QIBFindMultiModel(name, handle);
        return new Model(FirstSubModel(multi), pool, name, multi);
    }
    if (ExtensionMatches(extension, length, ".tga"))
        if (TTextureBase* texture = QIBFindTexture(name, handle)) return new PackageTexture(texture, name);
    return nullptr;
}

IRenderable* CreateEffectOrGlassInstance(const RsrcManager::ResourceHandle& handle) {
    static ZUVEffectFactory effects;
    static GlassFactory glass;
    int length = 0;
    const char* extension = GetTypeString(handle.name, length);
    if (!extension) return nullptr;
    InstanceFactory* factories[] = {&effects, &glass};
    for (InstanceFactory* f : factories)
        if (f->InstanceSupported(extension, length)) return f->CreateInstance(handle);
    return nullptr;
}

void AddEngineFactories(InstanceManager& manager) {
    manager.Add(new ModelInstanceFactory);
    manager.Add(new ShaderFactory);
    manager.Add(new ZUVEffectFactory);
    manager.Add(new GlassFactory);
}

} // namespace Vorn
