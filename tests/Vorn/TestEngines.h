// Test stand-ins for the engine behind theVorn: one that answers its required
// queries with nothing, one whose files live in memory, and a fixture that
// puts an engine behind theVorn for each test.
#pragma once

#include <gtest/gtest.h>

#include "Vorn/ModelResource.h"
#include "Vorn/Dependency.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "tests/Vorn/MemoryFiles.h"

namespace testengine {

// No services at all: nothing loads, nothing is drawn, every getter answers
// null; tests derive from it and answer the services they use.
class BareEngine : public Vorn::IVorn {
public:
    bool LoadMapFile(const RsrcManager::ResourceHandle&) override { return false; }
    bool LoadMapFileAsynchronously(const RsrcManager::ResourceHandle&) override { return false; }
    RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle&) override { return nullptr; }
    void Reset() override {}
    Vorn::IRenderable* CreateInstance(const RsrcManager::ResourceHandle&, const MathLib::Matrix&,
                                      const char*) override {
        return nullptr;
    }
    Vorn::IRenderable* GetInstance(const char* name) override { return Vorn::ModelInstance::GetInstance(name); }
    void Begin(float) override {}
    void Render(Vorn::ICamera*) override {}
    void End() override {}
    Vorn::IWorldManager* GetWorldManager() override { return nullptr; }
    Vorn::ILightManager* GetLightManager() override { return nullptr; }
    Vorn::IInputManager* GetInputManager() override { return nullptr; }
    Vorn::IPostEffectManager* GetPostEffectManager() override { return nullptr; }
    Vorn::IFileManager* GetFileManager() override { return nullptr; }
    Vorn::IGammaManager* GetGammaManager() override { return nullptr; }
    Vorn::IShaderManager* GetShaderManager() override { return nullptr; }
    Vorn::ITriangleRenderer* GetTriangleRenderer() override { return nullptr; }
    Vorn::IPrimitiveRenderer* GetPointSpriteRenderer(int, int) override { return nullptr; }
    Vorn::IPrimitiveRenderer* GetQuadListRenderer(int, int) override { return nullptr; }
    Vorn::IDecalManager* GetDecalManager() override { return nullptr; }
    Vorn::ITransformManager* GetTransformManager() override { return nullptr; }
    Vorn::IViewport* GetScreenViewport() override { return nullptr; }
    Vorn::IViewport* GetDisplayViewport() override { return nullptr; }
    Vorn::IViewport* GetSafeAreaViewport() override { return nullptr; }
    Vorn::ISceneProperties* GetSceneProperties() override { return nullptr; }
    Vorn::IVariableManager* GetVariableManager() override { return nullptr; }
    Vorn::IDependencyManager* GetDependencyManager() override { return nullptr; }
    Vorn::IFullScreenEffect* GetFullScreenEffect(const RsrcManager::ResourceHandle&) override { return nullptr; }
    Vorn::IQuarterScreenFxManager* GetQuarterScreenFxManager() override { return nullptr; }
    void Finalise() override {}
    const char* GetTitleName() const override { return "test"; }
};

// Files from memory and a real dependency manager.
class MemoryEngine : public BareEngine {
public:
    // The archive's entries go into the handle's pool (no package, lights or
    // portals in these tests).
    bool LoadMapFile(const RsrcManager::ResourceHandle& handle) override {
        if (!handle.name) return false;
        Vorn::IWad* wad = files.OpenWAD(handle.name, Vorn::kResourceMap, Vorn::kOpenWadNoPackage);
        if (!wad) return false;
        wad->RegisterResources(this, handle.pool, false);
        files.CloseWAD();
        return true;
    }
    Vorn::IFileManager* GetFileManager() override { return &files; }
    Vorn::IDependencyManager* GetDependencyManager() override { return &dependencies; }
    testfiles::MemoryFiles files;
    Vorn::DependencyManager dependencies;
};

// `engine` is theVorn from SetUp to TearDown; the one before comes back after.
template <class Engine> struct EngineTest : ::testing::Test {
    Engine engine;
    Vorn::IVorn* saved = nullptr;
    void SetUp() override {
        saved = theVorn;
        theVorn = &engine;
    }
    void TearDown() override { theVorn = saved; }
};

} // namespace testengine
