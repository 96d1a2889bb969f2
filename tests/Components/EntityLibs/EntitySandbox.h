// Shared fixtures of the entity tests: a world of our own, a print capture,
// and a test strat with the trigger checks of the behaviour table.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Components/EntityLibs/EntityFactory"
#include "Components/EntityLibs/Sentient.h"
#include "Components/EntityLibs/StratStd"
#include "core/DbgPrint.h"

// Collects the game prints while alive.
struct PrintCapture {
    std::vector<std::string> lines;
    PrintCapture() {
        GamePrint::SetCaptureHook([this](const std::string& s) { lines.push_back(s); });
    }
    ~PrintCapture() { GamePrint::SetCaptureHook(nullptr); }
    int Count(const std::string& needle) const {
        int n = 0;
        for (const auto& l : lines) n += l.find(needle) != std::string::npos;
        return n;
    }
};

// A strat: an entity with behaviour whose trigger checks are those of the
// sentient entity's trigger table (seconds, frames, collided, signal, always).
class TestStrat : public Entity, public BEHAVIOURMODEL {
public:
    static inline float frameStep = 1.0f / 30.0f;

    void Run() override { RunBehaviour(); }
    void RemoveMeFromWorld(bool fromOwnBehaviour) override {
        halted = true;
        Entity::RemoveMeFromWorld(fromOwnBehaviour);
        if (fromOwnBehaviour) Sleep();
    }
    void TriggerChecks(Trigger* t) override { ENTITYsentient::EvaluateTrigger(t, flagsA, frameStep); }
};

// A world of the tests' own, with the test classes registered.
struct SandboxWorld : ::testing::Test {
    std::unique_ptr<WorldEntities> world = std::make_unique<WorldEntities>();
    void TearDown() override {
        world.reset();
        theEntityList.Clear();
        Entity::DeleteSpawnBlock();
    }
    // Adds a ready-made entity as the map would.
    template <class T> T* Add(T* e) {
        world->AddEntityToWorld(e, 0);
        return e;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world->RunEntities();
    }
};

// Registers a factory for class T under `name` while the fixture lives.
template <class T> int RegisterTestClass(const char* name) {
    static std::vector<std::unique_ptr<EntityFactory>> kept;
    kept.push_back(std::make_unique<EntityFactoryOf<T>>(name, "Entity", 1, 0));
    static EntityFactory* current;
    current = kept.back().get();
    theEntityList.AddFactoryList([] { return 1; }, [](int) { return current; });
    return EntityClassIDFromName(name);
}
