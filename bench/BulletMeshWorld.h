// The peer side of the ray benchmarks: a level's triangles as one static
// mesh object of a Bullet collision world, cast against as Bullet's users
// cast (btCollisionWorld::rayTest). Built before any timing.
#pragma once

#include <btBulletCollisionCommon.h>

#include <memory>

#include "collision/CollFile.h"
#include "tools/lib/CollisionWriter.h"

struct BulletMeshWorld {
    std::unique_ptr<btTriangleMesh> mesh;
    std::unique_ptr<btBvhTriangleMeshShape> shape;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<btCollisionObject> object;
    // Last, so it goes first: the world removes its object on the way out.
    std::unique_ptr<btCollisionWorld> world;

    // The tree's triangles, decoded at the collision scale the benchmarks set.
    void Build(const Collision::TriTree& tree) {
        mesh = std::make_unique<btTriangleMesh>();
        for (const tools::ColTri& t : tools::DecodeTriTree(tree))
            mesh->addTriangle(btVector3(t.v[0][0], t.v[0][1], t.v[0][2]), btVector3(t.v[1][0], t.v[1][1], t.v[1][2]),
                              btVector3(t.v[2][0], t.v[2][1], t.v[2][2]), false);
        shape = std::make_unique<btBvhTriangleMeshShape>(mesh.get(), true);
        config = std::make_unique<btDefaultCollisionConfiguration>();
        dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
        broadphase = std::make_unique<btDbvtBroadphase>();
        world = std::make_unique<btCollisionWorld>(dispatcher.get(), broadphase.get(), config.get());
        object = std::make_unique<btCollisionObject>();
        object->setCollisionShape(shape.get());
        world->addCollisionObject(object.get());
        world->updateAabbs();
    }
};
