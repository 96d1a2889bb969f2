// Instance factories: the engine asks each whether it supports a resource's
// extension and lets the first that does build the renderable.
#pragma once

#include <string>
#include <vector>

#include "core/ResourceManager.h"

class TTextureBase;

class model;

namespace Vorn {

class IRenderable;

class InstanceFactory {
public:
    virtual ~InstanceFactory() {}
    // The extension (from the name's last '.') and its length (up to the
    // first '=' after that '.', else the rest of the name).
    virtual bool InstanceSupported(const char* extension, int length) const = 0;
    virtual IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) = 0;
};

// The factories the engine creates instances with: held once each, tried
// in the order they were added (addresses vary by run), owned and deleted
// by the manager.
class InstanceManager {
public:
    InstanceManager() = default;
    ~InstanceManager() { Clear(); }
    InstanceManager(const InstanceManager&) = delete;
    InstanceManager& operator=(const InstanceManager&) = delete;
    void Add(InstanceFactory* factory);
    void Clear();
    // The instance of the first factory that accepts the name's extension;
    // null without an extension or an accepting factory.
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle);
    const std::vector<InstanceFactory*>& Factories() const { return factories; }

private:
    std::vector<InstanceFactory*> factories;
};

// Whether a resource extension matches one a factory supports: compared
// without case over the resource extension's length.
bool ExtensionMatches(const char* extension, int length, const char* supported);

// ".mdl", ".amf", ".mtxt": an instance of the pool's model.
class ModelInstanceFactory : public InstanceFactory {
public:
    bool InstanceSupported(const char* extension, int length) const override;
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) override;
};

// ".shader", ".csf", ".skcsf": a screen sprite (Sprite) over the package
// texture of that name.
class ShaderFactory : public InstanceFactory {
public:
    bool InstanceSupported(const char* extension, int length) const override;
    IRenderable* CreateInstance(const RsrcManager::ResourceHandle& handle) override;
};

// A model resource: makes instances of one model.
class IModel : public RsrcManager::IResource {
public:
    virtual IRenderable* CreateRenderable(bool) = 0;
};

// The back end's model record (or the first of a multi-model's), the pool
// it was loaded into and the multi-model record (0 for a single model). A
// model the back end does not hold makes no instances.
class Model : public IModel {
public:
    Model(model* record, RsrcManager::ResourcePool* pool, const char* name, void* multiModel = nullptr);
    IRenderable* CreateRenderable(bool) override;

    model* record;
    RsrcManager::ResourcePool* pool;
    void* multiModel;
    std::string name;
};

// A texture a loaded package of the pool holds, answered for a ".tga"
// name: nothing is loaded, the package already has it.
class PackageTexture : public RsrcManager::IResource {
public:
    PackageTexture(TTextureBase* t, const char* n) : texture(t), name(n ? n : "") {}
    TTextureBase* texture;
    std::string name;
};

// Loads ".mdl" and ".amf" resources as single models and ".mtxt" as
// multi-models from the pool's packages, and answers a ".tga" name that a
// package of the pool holds with that texture.
class PS2ModelFactory : public RsrcManager::IResourceFactory {
public:
    RsrcManager::IResource* LoadResource(RsrcManager::FileLoader* loader, const char* name, const char* extension,
                                         int extensionLength, RsrcManager::ResourcePool* pool) override;
};
extern PS2ModelFactory g_modelFactory;

// The extension of a resource name and its length; null when the name has no '.'.
const char* GetTypeString(const char* name, int& length);

// The effect factory, then the glass factory: the instance of the first that
// accepts the name's extension, or null.
IRenderable* CreateEffectOrGlassInstance(const RsrcManager::ResourceHandle& handle);

// Fills a manager with the engine's factories in their order: model
// instance, shader, effect, glass.
void AddEngineFactories(InstanceManager& manager);

} // namespace Vorn
