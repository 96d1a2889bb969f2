// The collision files known to the library: the renderer's dependency
// manager hands each ".mdlcol", ".mtxtcol" and ".geocol" file to
// theCollHandler, which reads it once and keeps its shapes by name.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Vorn/Dependency.h"
#include "collision/BTree.h"
#include "collision/Capsule.h"
#include "collision/STree.h"

namespace Collision {
class MColObject;
}

namespace VEXACollision {

// Deletes an animated box's collision object through the world's manager.
void DeleteAnimBoxObject(Collision::MColObject* object);

// One animated box: its triangle tree (owned when read from a file), the
// bone whose matrix it follows (negative: the model's own matrix) and the
// collision object the entity side makes for it.
struct SC_AnimBox {
    std::uint8_t owned = 0;
    Collision::BTree* tree = nullptr;
    std::int16_t bone = -1;
    Collision::MColObject* object = nullptr;
};

class SC_AnimBoxList {
public:
    SC_AnimBoxList() = default;
    SC_AnimBoxList(const SC_AnimBoxList&) = delete;
    SC_AnimBoxList& operator=(const SC_AnimBoxList&) = delete;
    ~SC_AnimBoxList() { Clear(); }
    // Releases the elements from the last to the first: owned trees are
    // freed, collision objects deleted through the world's manager.
    void Clear();

    SC_AnimBox* elements = nullptr;
    std::uint32_t count = 0;
};

} // namespace VEXACollision

// One entry of a loaded file: each part null when absent.
struct CollisionData {
    Collision::BTree* tree = nullptr;
    Collision::STree* sphere = nullptr;
    Collision::MC_CapsuleList* capsules = nullptr;
    VEXACollision::SC_AnimBoxList* boxes = nullptr;
};

// A cached file: its sets of entries and the instances bound to it.
struct CollisionFileContent {
    std::vector<std::vector<CollisionData>> sets;
    int instances = 0;
};

class CollisionDependencyHandler : public Vorn::IDependencyHandler {
public:
    ~CollisionDependencyHandler() override;
    bool HandleDependency(const char* name, const char* type, int typeLength) override;

    // The cached file of that name (names equal as file names), or null.
    CollisionFileContent* Find(const char* name);
    // Binding and unbinding of instances; a file cleared while bound is
    // freed when its last instance lets go.
    void Bind(CollisionFileContent* file);
    void Unbind(CollisionFileContent* file);
    void Clear();
    std::size_t Size() const { return cache.size(); }
    // Puts a built file in the cache under its name.
    bool Adopt(const char* name, std::unique_ptr<CollisionFileContent> content);
    // Whether a file of that name was found and refused since the cache was
    // last cleared (its fault was said then): not missing, unreadable.
    bool Refused(const char* name) const { return refused.count(name ? name : "") != 0; }

private:
    struct Less {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    std::map<std::string, std::unique_ptr<CollisionFileContent>, Less> cache;
    std::set<std::string, Less> refused;
    std::vector<std::unique_ptr<CollisionFileContent>> orphans;
};

extern CollisionDependencyHandler theCollHandler;

void InitCollisionDependencyHandler();
void FinalCollisionDependencyHandler();
void ClearCollisionData();
// Builds a cache entry from a file's bytes; false with a message naming the
// file and the fault. Used by HandleDependency.
bool LoadCollisionFileBytes(const char* name, const std::uint8_t* data, std::size_t size);
