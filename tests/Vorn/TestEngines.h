// Test stand-ins for the engine behind theVorn: one that answers its required
// queries with nothing, one whose files live in memory, and a fixture that
// puts an engine behind theVorn for each test.
#pragma once

#include <gtest/gtest.h>

#include "Vorn/Dependency.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "tests/Vorn/MemoryFiles.h"

namespace testengine {

// No input, files, variables or dependencies, no resources; tests derive
// from it and answer the services they use.
class BareEngine : public Vorn::IVorn {
public:
    Vorn::IInputManager* GetInputManager() override { return nullptr; }
    Vorn::IFileManager* GetFileManager() override { return nullptr; }
    Vorn::IVariableManager* GetVariableManager() override { return nullptr; }
    Vorn::IDependencyManager* GetDependencyManager() override { return nullptr; }
    RsrcManager::IResource* LoadResource(const RsrcManager::ResourceHandle&) override { return nullptr; }
    void Reset() override {}
    const char* GetTitleName() const override { return "test"; }
};

// Files from memory and a real dependency manager.
class MemoryEngine : public BareEngine {
public:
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
