// Shared fixtures of the physics and collision tests: a world of our own
// with a fixed frame step, and a body that does what the sentient layer will
// (physics pre-move in Run, physics move in UpdatePosition).
#pragma once

#include <gtest/gtest.h>

#include "Components/EntityLibs/Collisionable.h"
#include "collision/Collision.h"
#include "world/World.h"

class MovingBody : public ENTITYcollisionable {
public:
    void Run() override {
        PhysicsPreMove();
        ENTITYcollisionable::Run();
    }
    void UpdatePosition() override {
        if (!(collisionStatus & COLLSTAT_NO_RESPONSE)) collisionDisplacement = BasicCollision();
        PhysicsMove();
    }
};

struct PhysicsWorld : ::testing::Test {
    BrondelsWorld world;
    static constexpr float kStep = 0.05f;

    void SetUp() override {
        theWorld = &world;
        world.WorldStart();
        world.frameStep = kStep;
    }
    void TearDown() override {
        world.WorldListCleanUp();
        theWorld = nullptr;
    }
    // A body placed at p (without a map record: no parent, a fresh collision
    // id), its members initialised, in the world.
    MovingBody* Body(const MathLib::Vec3f& p) {
        MovingBody* b = new MovingBody;
        b->FromMap(nullptr, -1);
        b->matrix.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1};
        b->InitialiseEntityMembers();
        world.AddEntityToWorld(b, 0);
        return b;
    }
    MathLib::Vec3f Pos(const Entity* e) const { return e->matrix.row[3].Xyz(); }
};
