/*
 * Drives the sound functions of an entity against a fake audio library and a camera the tests move
 * by hand. An entity sorts its sounds into emitters by bone and range, and a library emitter
 * exists while a camera is within that range. Playing returns a voice, or null when the sound is
 * refused. The flag passed along is cleared while the sound lives and set when it ends or is
 * refused, so a caller can wait on it in either case. Time passes through Sound_Update.
 */
#include "SentientScene.h"

namespace {

using MathLib::Vec3f;

struct Noisy : Entity {};

struct EntitySound : SentientScene {
    // The position is written into the matrix before the entity joins the world. The parent
    // matters to the shared voice limit, and -1 means no parent.
    Noisy* Add(Vec3f at, int parent = -1) {
        auto* e = new Noisy;
        e->matrix.row[3] = {at.x, at.y, at.z, 1};
        e->parentId = parent;
        world->AddEntityToWorld(e, 0);
        return e;
    }
    // The entity holds its emitter through a base pointer, null again after Sound_Destroy. Call
    // this once a sound function has created it.
    static EntitySoundEmitter* Emitter(Entity* e) { return static_cast<EntitySoundEmitter*>(e->soundEmitter); }
};

TEST_F(EntitySound, EmittersAreSharedByBoneAndRange) {
    Noisy* e = Add({0, 0, 100});
    FakeSound a, b;
    e->Sound_SetRange(1, 500);
    EXPECT_NE(e->Sound_Play(&a, nullptr), nullptr);
    EXPECT_NE(e->Sound_Play(&b, nullptr), nullptr);
    EXPECT_EQ(Emitter(e)->GetNumEmitters(), 1);
    // A new range does not alter the emitter already there. The next play opens a second one for
    // range 600.
    e->Sound_SetRange(1, 600);
    e->Sound_Play(&a, nullptr);
    EXPECT_EQ(Emitter(e)->GetNumEmitters(), 2);
    e->Sound_PlayWithVolumeFromBone(&a, 1, 3, nullptr, 0); // no bone: played at the root
    // Although it plays at the root, the sound keeps bone 3 as its key and so gets an emitter of
    // its own.
    EXPECT_EQ(Emitter(e)->GetNumEmitters(), 3);
    EXPECT_EQ(Count("Couldn't get bone matrix for bone 3"), 1);
    // Sound a was played at range 500, at range 600 and for bone 3. The play of b does not count.
    EXPECT_EQ(e->soundEmitter->GetVoiceCount(&a), 3);
}

TEST_F(EntitySound, InaudibleOneShotsAreDroppedAndTheirFlagSet) {
    Noisy* e = Add({0, 0, 100});
    FakeSound shot;
    bool done = false;
    EXPECT_EQ(e->Sound_Play(&shot, &done), nullptr); // range never set: 0
    // The flag is set even though nothing played, so code that waits for the end of the sound does
    // not hang.
    EXPECT_TRUE(done);
    e->Sound_SetRange(1, 50); // the camera is 100 away
    done = false;
    EXPECT_EQ(e->Sound_Play(&shot, &done), nullptr);
    EXPECT_TRUE(done);
    done = false;
    EXPECT_EQ(e->Sound_Play(nullptr, &done), nullptr);
    EXPECT_TRUE(done);
    EXPECT_TRUE(audio.emitters.empty());
}

TEST_F(EntitySound, OneShotsEndAndLoopsWaitForACamera) {
    Noisy* e = Add({0, 0, 100});
    e->Sound_SetRange(1, 150);
    FakeSound shot, loop(10);
    // Both flags start with the value opposite to the one expected after playing, so the checks
    // prove that they were written.
    bool shotDone = false, loopDone = true;
    ASSERT_NE(e->Sound_Play(&shot, &shotDone), nullptr);
    KAV::ISndVoice* first = e->Sound_Play(&loop, &loopDone);
    EXPECT_EQ(e->Sound_Play(&loop, &loopDone), first); // started once
    EXPECT_FALSE(shotDone);
    EXPECT_FALSE(loopDone);
    // 0.4 seconds in all, enough for the one-shot to end while the loop goes on.
    for (int i = 0; i < 4; ++i) e->Sound_Update(0.1f);
    EXPECT_TRUE(shotDone);
    EXPECT_TRUE(e->Sound_IsPlaying(&loop));
    EXPECT_FALSE(e->Sound_IsPlayingAnyNonLooped());
    // The camera goes away: the library emitter is released, the loop waits
    // and starts again when the camera comes back.
    camera.matrix.row[3] = {0, 0, 5000, 1};
    // At z = 5000 the camera is 4900 away from the entity, far beyond the range of 150.
    e->Sound_Update(0.1f);
    EXPECT_TRUE(*audio.releasedFlags[0]);
    EXPECT_TRUE(e->Sound_IsPlaying(&loop));
    camera.matrix.row[3] = {0, 0, 0, 1};
    e->Sound_Update(0.1f);
    ASSERT_EQ(audio.emitters.size(), 2u);
    // Only the loop was restarted. The one-shot had already ended.
    EXPECT_EQ(audio.emitters[1]->plays, 1);
    e->Sound_StopAll();
    e->Sound_Destroy();
    EXPECT_EQ(e->soundEmitter, nullptr);
    EXPECT_TRUE(loopDone); // the stopped loop ended with its emitter
}

TEST_F(EntitySound, VoiceLimitSharedWithTheParent) {
    Noisy* parent = Add({0, 0, 0});
    Noisy* a = Add({0, 0, 10}, parent->id);
    Noisy* b = Add({0, 0, 20}, parent->id);
    FakeSound s;
    for (Noisy* e : {a, b}) {
        e->Sound_SetRange(1, 500);
        // A limit of one voice of this sound, counted together with the siblings under the same
        // parent. The last argument chooses whether a new voice may steal or is refused.
        e->Sound_SetVoiceLimit(1, true, &s, false);
    }
    bool aDone = false, bDone = false;
    ASSERT_NE(a->Sound_Play(&s, &aDone), nullptr);
    EXPECT_EQ(b->Sound_Play(&s, &bDone), nullptr);
    EXPECT_TRUE(bDone); // refused: nothing to wait for
    b->Sound_SetVoiceLimit(1, true, &s, true);
    bDone = false;
    // Stealing looks at the entity's own voices. b has none, so a's voice keeps playing and b's
    // starts beside it.
    EXPECT_NE(b->Sound_Play(&s, &bDone), nullptr); // steals (its own voices: none to stop)
    EXPECT_FALSE(bDone);
    // The flags must outlive the sounds.
    a->Sound_Destroy();
    b->Sound_Destroy();
    EXPECT_TRUE(aDone);
}

// The cameras stand at z = 0 and z = 300, so the sound at 240 is 240 from one and 60 from the
// other. With two listeners the emitter is placed straight ahead at the shorter distance, (0, 0,
// 60).
TEST_F(EntitySound, SplitScreenHearsTheNearestDistanceAhead) {
    WorldCamera second;
    second.matrix.row[3] = {0, 0, 300, 1};
    world->WORLDGiveMeASceneView(-1)->cameras.push_back(&second);
    Noisy* e = Add({0, 0, 240});
    e->Sound_SetRange(1, 1000);
    FakeSound s;
    ASSERT_NE(e->Sound_Play(&s, nullptr), nullptr);
    e->Sound_Update(0.1f);
    ASSERT_EQ(audio.emitters.size(), 1u);
    EXPECT_FLOAT_EQ(audio.emitters[0]->position.x, 0.0f);
    EXPECT_FLOAT_EQ(audio.emitters[0]->position.z, 60.0f);
}

} // namespace
