// The level's NPC sound lists (registry slots by list number, the last one
// made winning, no slot outliving its list or its level, spawned lists
// keeping nothing) and the animation players.
#include "game/ai/AnimPlayers.h"
#include "game/ai/NPCSoundList.h"
#include "game/ai/NPCSoundManager.h"
#include "tests/game/ai/AIScene.h"

using namespace aitest;

namespace {

struct SoundLists : AIScene {
    void SetUp() override {
        AIScene::SetUp();
        theEntityList.AddFactoryList([] { return 2; }, [](int i) -> EntityFactory* {
            return i == 0 ? static_cast<EntityFactory*>(&NPCSoundListFactoryBase) : &AnimPlayerTestFactoryBase;
        });
    }
    void TearDown() override {
        AIScene::TearDown();
        NPCSoundList::ClearRegistry();
    }
    // A list record: header, list number and the four fix-up indices (as
    // many values as asked).
    int AddList(int number, int values = 5) {
        tools::EntEntity e = maptest::Record(EntityClassIDFromName("NPCSoundList"), "list");
        e.entityVersion = 0x2fa8;
        e.deferred = 1;
        e.fixups = {"Sfx\\Level\\refuse0.wav", "Sfx\\Level\\refuse1.wav", "Sfx\\Level\\refuse2.wav",
                    "Sfx\\Level\\refuse3.wav"};
        tools::AppendWord(e.instanceData, 0x1234);
        const int v[5] = {number, 0, 1, 2, 3};
        for (int i = 0; i < values; ++i) tools::AppendWord(e.instanceData, static_cast<std::uint32_t>(v[i]));
        map.entities.push_back(std::move(e));
        return static_cast<int>(map.entities.size()) - 1;
    }
    NPCSoundList* List(int index) { return dynamic_cast<NPCSoundList*>(Make(index)); }
};

TEST_F(SoundLists, SlotsByListNumberAndTheLastMadeWins) {
    struct Case {
        int number;
        int slot;
    } cases[] = {{1, 0}, {4, 3}, {5, 4}, {0, 0}, {7, 0}, {-3, 0}};
    for (const Case& c : cases) AddList(c.number);
    const int twin = AddList(4);
    LoadMap();
    std::vector<NPCSoundList*> lists;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        lists.push_back(List(static_cast<int>(i)));
        ASSERT_NE(lists.back(), nullptr);
        Frames(1);
        EXPECT_EQ(gpLevelNPCSoundList[cases[i].slot], lists.back()) << cases[i].number;
        EXPECT_NE(lists.back()->MySoundResource(3), nullptr);
        EXPECT_EQ(lists.back()->MySoundResource(4), nullptr);
    }
    NPCSoundList* second = List(twin);
    Frames(1);
    EXPECT_EQ(gpLevelNPCSoundList[3], second);
    int lines = 0;
    for (const auto& t : trace) lines += t == "sound list 4 registered for row 3";
    EXPECT_EQ(lines, 2);
    // The first list of row 3 leaving does not empty the slot it lost.
    lists[1]->RemoveMeFromWorld(false);
    EXPECT_EQ(gpLevelNPCSoundList[3], second);
    second->RemoveMeFromWorld(false);
    EXPECT_EQ(gpLevelNPCSoundList[3], nullptr);
    // A level change leaves no slot.
    EXPECT_NE(gpLevelNPCSoundList[4], nullptr);
    world->WorldLevelQuit();
    for (NPCSoundList* slot : gpLevelNPCSoundList) EXPECT_EQ(slot, nullptr);
}

TEST_F(SoundLists, AShortRecordKeepsEmptyLinesAndASpawnedListStaysOut) {
    AddList(3, 2); // the list number and one index
    LoadMap();
    NPCSoundList* list = List(0);
    ASSERT_NE(list, nullptr);
    Frames(1);
    EXPECT_NE(list->noComply[0], nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(list->noComply[i], nullptr) << i;
    EXPECT_EQ(gpLevelNPCSoundList[2], list);

    // A spawned list reads its five values and keeps no sounds.
    ASSERT_TRUE(Entity::SetUpSpawnBlock(list->id, SPAWN_NO_PLACEMENT, 5 * 4));
    for (int v : {3, 11, 12, 13, 14}) Entity::EntitySpawnBlock->SetSpawnBlockINT(v);
    const int spawned = list->SpawnEntity(EntityClassIDFromName("NPCSoundList"), SPAWN_NO_PLACEMENT);
    Entity::DeleteSpawnBlock();
    auto* s = dynamic_cast<NPCSoundList*>(EntityFromWorld(spawned));
    ASSERT_NE(s, nullptr);
    Frames(1);
    EXPECT_EQ(s->listNumber, 3);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s->noComply[i], nullptr);
    EXPECT_EQ(gpLevelNPCSoundList[2], list);
}

TEST_F(SoundLists, AnAnimationPlayerWithoutItsClipPlaysNothing) {
    tools::EntEntity e = maptest::Record(EntityClassIDFromName("AnimPlayerTest"), "player");
    e.entityVersion = 0x4277;
    e.deferred = 1;
    map.entities.push_back(std::move(e));
    LoadMap();
    auto* p = dynamic_cast<AnimPlayerTest*>(Make(0));
    ASSERT_NE(p, nullptr);
    Frames(3);
    ENTITYanimatedsentient::RegisteredAnimation* slot = p->GetAnimationRegisterEntry(0);
    if (slot) {
        EXPECT_EQ(slot->GetAnimationActionMap(), AnimPlayerTestAnimMap);
        EXPECT_EQ(slot->PlayingController(), nullptr);
    }
    EXPECT_STREQ(AnimPlayerTestAnimMap[0].animationName, "loopanim");
}

} // namespace
