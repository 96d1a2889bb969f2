// The collision library: collision objects (shapes placed by a world matrix),
// the frame's collision pass that pairs overlapping objects, immediate and
// manual rays, and the per-model collision data.
#pragma once

#include <vector>

#include "Components/MathLib/MathLib"

namespace Collision {

// One side's description of a contact. The normal is the outward normal of
// the record's own object at the contact, the distance the depth of the
// overlap, so the other side is pushed out along this normal.
struct MContact {
    MathLib::Vec3f point;
    MathLib::Vec3f normal;
    float distance;
    unsigned short contactNumber;
    unsigned short surfaceBits;
    unsigned char kind;
};

// Contact kinds written by the pass.
enum : unsigned char { CONTACT_BOX = 1, CONTACT_PLANE = 2, CONTACT_SPHERE = 3 };

// Sphere tree: node 0 encloses the model; nodes 1-15 with a radius above 0
// are the colliding leaves (node 0 alone collides when no leaf is set).
struct STreeNode {
    float x, y, z, radius;
    unsigned short id;
    unsigned short collisionMask; // surface bits of the node
    unsigned short iAm;
    short bone; // negative: not bone-driven
};
struct STree {
    static constexpr int kNodes = 16;
    STreeNode nodes[kNodes];
    unsigned short boneMask; // bit i: node i is bone-driven
};

struct Capsule {
    MathLib::Vec4f a, b;
    float radius;
    unsigned short iAm;
    short bone;
};
struct CapsuleList {
    std::vector<Capsule> capsules;
};

// Triangle tree, in its least form: local boxes and planes, each with its
// surface bits and contact (material) number.
struct BTreeBox {
    MathLib::Vec3f min, max;
    unsigned short surfaceBits;
    unsigned short contactNumber;
};
struct BTreePlane {
    MathLib::Vec3f normal; // unit, local space; solid below
    float d;               // normal·p = d on the plane
    unsigned short surfaceBits;
    unsigned short contactNumber;
};
struct BTree {
    std::vector<BTreeBox> boxes;
    std::vector<BTreePlane> planes;
};

class MColObject;
struct AnimBox {
    BTree* tree;
    short bone; // negative: fixed to the model
    MColObject* object;
};
struct AnimBoxList {
    std::vector<AnimBox> entries;
};

class MCollisionMgr;

class MColObject {
public:
    void* owner = nullptr;
    int ownerKind = 0; // 1 entity, 0 world geometry
    int userValue = 0;
    unsigned short collisionId = 0;
    unsigned short iAm = 0;
    unsigned short collideWith = 0;
    unsigned short state = 0; // 0x200: passive model object
    BTree* btree = nullptr;
    STree* stree = nullptr;
    CapsuleList* capsules = nullptr;
    MathLib::Matrix world = MathLib::Matrix::_identity;
    MathLib::Matrix inverse = MathLib::Matrix::_identity;

    void SignalStateHasChanged() { changed = true; }
    bool GetSTreeEnclosingSphere(MathLib::BSphere& out) const;

    bool changed = true;
    int disposition = -1; // 0 active list, 3 passive tree, -1 none
};

// One hit of a ray.
struct MRayObjRec {
    MColObject* object;
    MContact contact;
    float t; // 0 to 1 along the segment
};

class MRayObject {
public:
    bool manual = false;
    MathLib::Vec3f from{0, 0, 0}, to{0, 0, 0};
    unsigned short groupBits = 0;
    unsigned short ignoredId = 0xffff;
    unsigned int flags = 0;
    bool hasHit = false;
    MRayObjRec hit{};
};

// One object's side of a colliding pair.
struct MColObjRec {
    MColObjRec* next;
    MColObject* object;
    MColObjRec* partner;
    unsigned short report; // 0: not reported to this record's object
    MContact contact;
};

class MCollisionMgr {
public:
    MCollisionMgr();
    ~MCollisionMgr();
    MCollisionMgr(const MCollisionMgr&) = delete;
    MCollisionMgr& operator=(const MCollisionMgr&) = delete;

    MColObject* New_MColObject();
    void Delete_MColObject(MColObject* object);
    void SetObjDisposition(MColObject* object, int disposition);

    MRayObject* NewRay();
    void DeleteRay(MRayObject* ray);
    // Casts one segment at once; the chosen hit or null.
    MRayObjRec* Cast(MRayObject& ray);

    // The frame's pass over every object pair and the non-manual rays.
    void CollideAll();
    MColObjRec* GetColList() const { return colList; }

    int NumObjects() const { return static_cast<int>(objects.size()); }

    unsigned short collisionIdCounter = 1;

private:
    void ClearColList();
    void AddPair(MColObject* a, MColObject* b, const MContact& ca, const MContact& cb);

    std::vector<MColObject*> objects;
    std::vector<MRayObject*> rays;
    std::vector<MColObjRec*> recordBlocks;
    MColObjRec* colList = nullptr;
};

// The world's one collision manager.
MCollisionMgr& WorldCollisionMgr();

} // namespace Collision

// A new ray object of the world's manager, cast only on request.
Collision::MRayObject* GetRay();
// Deletes a ray object; null is ignored.
void FreeRay(Collision::MRayObject* ray);

// Entry distance of a ray into a sphere (see the library notes in the source).
bool RaySphereIntersect(const MathLib::Vec3f& origin, const MathLib::Vec3f& dir, const MathLib::Vec3f& centre,
                        float radiusSqd, float& t, MathLib::Vec3f& point);
