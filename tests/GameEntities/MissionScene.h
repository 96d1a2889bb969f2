// Fixture of the mission entity tests: a world of the game's class with a
// fake audio library, entities made from map records written with the
// project's map writer, the demo door rig, and a hand-driven clock.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "GameEntities/HEADERS/Explosion.h"
#include "game/flow/Game.h"
#include "platform/host/Console.h"
#include "platform/host/Settings.h"
#include "tests/Components/EntityLibs/SentientScene.h"
#include "tests/Components/Zuld/RigFiles.h"
#include "tests/GameEntities/DoorRigFiles.h"
#include "tests/world/MapFixture.h"
#include "tools/lib/EntWriter.h"
#include "world/World.h"

namespace missiontest {

// A sentient that only keeps its mail (a requester, a player, a slave).
class Keeper : public ENTITYsentient {
public:
    void Despatch(int, bool) override {}
};

inline void ExpectVec(MathLib::Vec3f want, MathLib::Vec3f got) {
    EXPECT_FLOAT_EQ(want.x, got.x);
    EXPECT_FLOAT_EQ(want.y, got.y);
    EXPECT_FLOAT_EQ(want.z, got.z);
}

class MissionScene : public ::testing::Test {
protected:
    // The factories a test makes its records with.
    virtual std::vector<EntityFactory*> Factories() = 0;

    void SetUp() override {
        Game::ClearPlayers();
        Game::CreateFromGameInfo();
        world = std::make_unique<BrondelsWorld>();
        world->WorldStart();
        theWorld = world.get();
        world->SetWorldAudio(&audio);
        factories = Factories();
        static std::vector<EntityFactory*>* current = nullptr;
        current = &factories;
        theEntityList.AddFactoryList([] { return static_cast<int>(current->size()); },
                                     [](int i) { return (*current)[static_cast<std::size_t>(i)]; });
        doortest::LoadDoorRig(files);
        savedTrace = platform::GetSettings().trace;
        platform::GetSettings().trace = {"mission", "props"};
        platform::SetConsoleHook([this](int, const std::string& s) {
            if (s.rfind("mission: ", 0) == 0) trace.push_back(s.substr(9, s.size() - 10));
            if (s.rfind("props: ", 0) == 0) trace.push_back(s.substr(7, s.size() - 8));
        });
    }
    void TearDown() override {
        platform::SetConsoleHook(nullptr);
        platform::GetSettings().trace = savedTrace;
        world->WorldLevelQuit();
        theWorld = nullptr;
        world.reset();
        theEntityList.Clear();
        ClearCollisionData();
        ClearEntityModelInfoData();
        Vorn::ClearModels();
        delete Game::Instance();
        Game::ClearPlayers();
        map = {};
    }
    // Adds a deferred record and returns its map index.
    int Add(const char* className, const std::string& name, tools::Bytes data, MathLib::Vec3f at = {0, 0, 0},
            const char* model = nullptr) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName(className), name);
        e.deferred = 1;
        e.placement[12] = at.x;
        e.placement[13] = at.y;
        e.placement[14] = at.z;
        if (model) e.model = model;
        e.instanceData = std::move(data);
        map.entities.push_back(std::move(e));
        return static_cast<int>(map.entities.size()) - 1;
    }
    // Reads the map (once every record is added).
    void LoadMap() {
        std::string error;
        ASSERT_TRUE(maptest::LoadBytes(world->GetWorldMap(), tools::WriteEnt(map), &error)) << error;
    }
    template <class T> T* Make(int index) {
        world->GetWorldMap().CreateWorldEntity(index);
        return dynamic_cast<T*>(world->GetEntityFromWorld(world->GetWorldMap().VerifyEntityInstantiated(index)));
    }
    Keeper* NewKeeper(MathLib::Vec3f at = {0, 0, 0}) {
        auto* k = new Keeper;
        world->AddEntityToWorld(k, 0);
        k->matrix.row[3] = MathLib::Vec4f{at.x, at.y, at.z, 1.0f};
        return k;
    }
    void Frames(int n, float dt = 0.1f) {
        for (int i = 0; i < n; ++i) world->Run(dt);
    }

    std::unique_ptr<BrondelsWorld> world;
    FakeAudio audio;
    rigtest::MemoryArchive files;
    tools::EntMap map;
    std::vector<EntityFactory*> factories;
    std::vector<std::string> trace;
    std::vector<std::string> savedTrace;
    // The lines holding a text, and the index of the first (-1 none).
    int Count(const std::string& needle) const {
        int n = 0;
        for (const std::string& t : trace) n += t.find(needle) != std::string::npos;
        return n;
    }
    int First(const std::string& needle) const {
        for (std::size_t i = 0; i < trace.size(); ++i)
            if (trace[i].find(needle) != std::string::npos) return static_cast<int>(i);
        return -1;
    }
};

} // namespace missiontest
