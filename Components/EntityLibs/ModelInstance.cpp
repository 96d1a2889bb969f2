/*
 * Ties a drawn model to its skeleton, support points and collision objects. Construction derives
 * the collision and support file names from the model's name, but nothing enters the collision
 * manager until RegisterCollision is called. Per frame, ApplyAnimations poses the bones and
 * carries the collision spheres and capsules along with them, while UpdateCollisionInfo moves the
 * registered objects to a new world matrix. Shapes are looked up by the current sub-model, so
 * changing it drops the registration and the caller has to register again. A missing renderable,
 * skeleton or collision file is tolerated throughout: calls then do nothing or return a neutral
 * value.
 */
#include "Components/EntityLibs/ModelInstance.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <utility>

#include "Components/EntityLibs/EntityModelInfo.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/ModelResource.h"
#include "collision/Collision.h"
#include "collision/CollisionInstance.h"
#include "core/DbgPrint.h"
#include "platform/ee/kernel.h"
#include "platform/host/Settings.h"
#include "world/World.h"

using MathLib::Matrix;
using MathLib::Vec3f;
using MathLib::Vec4f;

namespace {

// An animated-box list's elements.
std::span<VEXACollision::SC_AnimBox> Boxes(VEXACollision::SC_AnimBoxList* list) {
    // A null list or null element array gives an empty span, so callers can loop without checking
    // first.
    return list && list->elements ? std::span<VEXACollision::SC_AnimBox>(list->elements, list->count)
                                  : std::span<VEXACollision::SC_AnimBox>();
}

// Splits a model name at its last '.': (stem, extension with the dot).
void SplitExtension(const char* name, std::string& stem, std::string& ext) {
    // "a.b.amf" gives "a.b" and ".amf"; a name without a dot is all stem, and a null name gives
    // two empty strings.
    std::string s = name ? name : "";
    size_t dot = s.rfind('.');
    stem = dot == std::string::npos ? s : s.substr(0, dot);
    ext = dot == std::string::npos ? "" : s.substr(dot);
}

// True when any row of (a - b) has a squared length above the threshold.
bool Moved(const Matrix& a, const Matrix& b) {
    // The limit is on the squared length, so a row must differ by more than 0.001: a shift of
    // 0.0005 squares to 0.00000025 and counts as standing still.
    for (int i = 0; i < 4; ++i) {
        Vec4f d = a.row[i] - b.row[i];
        if (MathLib::Dot4(d, d) > 0.000001f) return true;
    }
    return false;
}

// The world matrix and its inverse are written together because they must describe the same
// placement. The inversion works on a copy.
void Place(Collision::MColObject& o, const Matrix& world) {
    o.world = world;
    Matrix inv = world;
    o.inverse = inv.SelfInvert();
}

// The comparison is with the matrix last placed, not last frame's, so a slow drift adds up until
// it passes the threshold and isn't lost. The change is signalled after both matrices are in
// place.
void PlaceIfMoved(Collision::MColObject& o, const Matrix& world) {
    if (!Moved(o.world, world)) return;
    Place(o, world);
    o.SignalStateHasChanged();
}

// The boxes' second and third axes are exchanged.
const Matrix kAxisSwap(Vec4f{1, 0, 0, 0}, Vec4f{0, 0, 1, 0}, Vec4f{0, 1, 0, 0}, Vec4f{0, 0, 0, 1});

// A rest-pose point carried by a bone: y and z exchanged, then through m.
Vec4f BonePoint(const Matrix& m, float x, float y, float z) {
    // (1, 2, 3) enters the matrix as (1, 3, 2); w is 1 so that the matrix's translation applies.
    return m.TransformPoint(Vec4f{x, z, y, 1.0f});
}

Collision::MCollisionMgr& Mgr() {
    return Collision::WorldCollisionMgr();
}

} // namespace

// The renderable may come out null, which is why later uses test it. In the body modelName is the
// parameter, possibly null, and not the member string; the file name helpers accept that.
ModelInstance::ModelInstance(const char* modelName, const char* instanceName)
    : modelName(modelName ? modelName : ""), renderable(Vorn::CreateInstance(modelName, Matrix::_identity, instanceName ? instanceName : "")),
      collisionInstance(nullptr), entityInfo(nullptr), mainObject(nullptr), animBoxes(nullptr),
      registeredCapsules(false), registeredSTree(false), registeredBTree(false), registeredFourth(false) {
    LoadCollision(modelName);
    FindEntityInfo(modelName);
}

// Order matters: animations are removed while the renderable that gives access to the skeleton
// still exists, and the collision objects go before collisionInstance, whose trees, capsules and
// boxes they point to. entityInfo is not owned here and is left alone.
ModelInstance::~ModelInstance() {
    if (ZULD::Skeleton* s = GetSkeleton()) s->RemoveAllAnimations();
    UnregisterCollision();
    delete collisionInstance;
    delete renderable;
}

// "tank.amf" gives "tank.mdlcol"; other extensions are kept, so "tank.mtxt" gives "tank.mtxtcol".
// The extension's case is ignored in the comparison.
std::string ModelInstance::CollisionFileName(const char* modelName) {
    std::string stem, ext;
    SplitExtension(modelName, stem, ext);
    return strcasecmp(ext.c_str(), ".amf") == 0 ? stem + ".mdlcol" : stem + ext + "col";
}

// Here the extension is replaced: "tank.mtxt" gives "tank.MTxtENTSupp", and "tank.amf" or plain
// "tank" gives "tank.ENTSupp".
std::string ModelInstance::SupportFileName(const char* modelName) {
    std::string stem, ext;
    SplitExtension(modelName, stem, ext);
    return stem + (strcasecmp(ext.c_str(), ".mtxt") == 0 ? ".MTxtENTSupp" : ".ENTSupp");
}

// A failed load leaves a null pointer, which the rest of the class reads as "no collision".
// Nothing is reported until RegisterCollision is asked for shapes.
void ModelInstance::LoadCollision(const char* modelName) {
    collisionInstance = new CollisionInstance;
    if (!collisionInstance->Load(CollisionFileName(modelName).c_str())) {
        delete collisionInstance;
        collisionInstance = nullptr;
    }
}

void ModelInstance::FindEntityInfo(const char* modelName) {
    entityInfo = EntityModelInfo::Find(SupportFileName(modelName).c_str());
}

// ---- renderer -----------------------------------------------------------------

Vorn::IAnimatable* ModelInstance::Animatable() const {
    return renderable ? renderable->GetAnimatableInterface() : nullptr;
}
Vorn::IModelQueryable* ModelInstance::Queryable() const {
    return renderable ? renderable->GetModelQueryableInterface() : nullptr;
}

void ModelInstance::UpdateMatrix(const Matrix& m) {
    if (renderable) renderable->SetMatrix(m);
}
void ModelInstance::ReceiveWorldShadow(bool on) {
    if (Vorn::IModelQueryable* q = Queryable()) q->UseReceiveWorldShadow(on);
}
void ModelInstance::StencilCastingShadow(bool on) {
    if (Vorn::IModelQueryable* q = Queryable()) q->UseStencilCastingShadow(on);
}
void ModelInstance::UseBlobShadow(bool on) {
    if (Vorn::IModelQueryable* q = Queryable()) q->UseBlobShadow(on);
}
void ModelInstance::SetIgnorePVS(bool on) {
    if (Vorn::IModelQueryable* q = Queryable()) q->SetIgnorePVS(on);
}
// -1 means there is no model to ask, as distinct from a model that reports a count of 0.
int ModelInstance::GetNumSubModels() const {
    Vorn::IModelQueryable* q = Queryable();
    return q ? q->GetNumSubModels() : -1;
}
int ModelInstance::GetSubModel() const {
    Vorn::IModelQueryable* q = Queryable();
    return q ? q->GetSubModel() : -1;
}
// Unregistering comes before the switch because the registered objects point into the old
// sub-model's shapes. It happens even when s is the current sub-model, so callers must follow with
// RegisterCollision to be solid again.
void ModelInstance::SetSubModel(int s) {
    Vorn::IModelQueryable* q = Queryable();
    if (!q) return;
    UnregisterCollision();
    q->SetSubModel(s);
}
// Without a renderable, out keeps whatever the caller had in it.
void ModelInstance::MyBounds(MathLib::BBox3& out) const {
    if (renderable) out = renderable->GetBounds();
}
void ModelInstance::AddModifier(Vorn::ModelModifier* m) {
    if (Vorn::IAnimatable* a = Animatable()) a->AddModifier(m);
}
void ModelInstance::RemoveModifier(Vorn::ModelModifier* m) {
    if (Vorn::IAnimatable* a = Animatable()) a->RemoveModifier(m);
}

// ---- skeleton and animation ---------------------------------------------------

ZULD::Skeleton* ModelInstance::GetSkeleton() const {
    Vorn::IAnimatable* a = Animatable();
    return a ? a->GetSkeleton() : nullptr;
}

int ModelInstance::GetNumBones() const {
    Vorn::IAnimatable* a = Animatable();
    return a ? a->GetNumSubObjects() : 0;
}

const ZULD::Animation* ModelInstance::GetAnimation(const char* name) const {
    if (ZULD::Skeleton* s = GetSkeleton()) return s->GetAnimation(name); // the skeleton names its clips
    // A model without a skeleton holds no clip: each name asked of it is
    // named once per model on the "clips" trace, as a template names the
    // ones it lacks.
    if (platform::TraceOn("clips")) {
        // The set is shared by all instances, so a second instance of the same model asking for
        // the same clip prints nothing.
        static std::set<std::pair<std::string, std::string>> asked;
        if (asked.emplace(modelName, name ? name : "").second)
            scePrintf("clips: %s \"%s\" is not on the disc (%s)\n", modelName.c_str(), name ? name : "",
                      renderable ? "the model has no skeleton" : "no such model");
    }
    return nullptr;
}

ZULD::SimpleAnimationController* ModelInstance::GetSimpleController(const char* name) const {
    const ZULD::Animation* a = GetAnimation(name);
    return a ? GetSimpleController(name, a->GetDefaultPriority()) : nullptr;
}

// The controller comes from a shared pool and is only initialised here; it has no effect on this
// model's skeleton until it is passed to AddAnimationController.
ZULD::SimpleAnimationController* ModelInstance::GetSimpleController(const char* name, int priority) const {
    const ZULD::Animation* a = GetAnimation(name);
    if (!a) return nullptr;
    ZULD::SimpleAnimationController* c = ZULD::gSACPool.Get();
    c->Initialise(a, priority);
    return c;
}

// Unlike the simple controller, this one is handed out without a clip or priority, so the caller
// sets it up.
ZULD::CycleAnimationController* ModelInstance::GetCycleController() {
    return ZULD::gCACPool.Get();
}

void ModelInstance::AddAnimationController(ZULD::AnimationController* c) {
    if (ZULD::Skeleton* s = GetSkeleton()) s->AddAnimationController(c);
}

void ModelInstance::UpdateAnimations(float dt) {
    if (ZULD::Skeleton* s = GetSkeleton()) s->UpdateAnimations(dt);
}

// Bones are posed first, since the collision shapes are then computed from the new bone matrices.
// Each result starts from the untouched base shape and not from last frame's, so rounding errors
// don't build up. The time step is the world's, not the dt given to UpdateAnimations.
void ModelInstance::ApplyAnimations() {
    Vorn::IAnimatable* a = Animatable();
    if (!a) return;
    a->ApplyAnimations(WorldFrameStep());
    if (!collisionInstance) return;
    const int sub = GetSubModel();
    Collision::STree* tree = collisionInstance->GetSTree(sub);
    const Collision::STree* base = collisionInstance->GetBaseSTree(sub);
    if (tree && base) {
        // lastIndex is the index of the last used node, not a count, hence the <= below; the clamp
        // keeps a larger value from running past the node array.
        const int last = std::min<int>(base->lastIndex, Collision::STree::kNodes - 1);
        for (int i = 0; i <= last; ++i) {
            const Collision::STreeNode& b = base->nodes[i];
            // A node without a valid bone keeps its present centre.
            if (!IsValidBone(b.bone)) continue;
            // The offset matrix takes the rest-pose point into the bone's own space, and the
            // bone's current model-space matrix brings it back out. Only the centre is rewritten;
            // the radius stays.
            Matrix m = a->GetBoneOffsetMatrix(b.bone) * a->GetSubObjectMatrix(b.bone, true);
            Vec4f c = BonePoint(m, b.sphere.v.x, b.sphere.v.y, b.sphere.v.z);
            tree->nodes[i].sphere.v.x = c.x;
            tree->nodes[i].sphere.v.y = c.y;
            tree->nodes[i].sphere.v.z = c.z;
        }
    }
    Collision::MC_CapsuleList* caps = collisionInstance->GetCapsuleList(sub);
    const Collision::MC_CapsuleList* baseCaps = collisionInstance->GetBaseCapsuleList(sub);
    // Both arrays are walked with one index, so lists of different lengths are left unposed.
    if (caps && baseCaps && caps->Count() == baseCaps->Count()) {
        Collision::MC_Capsule* out = caps->Capsules();
        const Collision::MC_Capsule* in = baseCaps->Capsules();
        for (std::uint32_t i = 0; i < caps->Count(); ++i) {
            const Collision::MC_Capsule& b = in[i];
            if (!IsValidBone(b.bone)) continue;
            Matrix m = a->GetBoneOffsetMatrix(b.bone) * a->GetSubObjectMatrix(b.bone, true);
            out[i].a = BonePoint(m, b.a.x, b.a.y, b.a.z);
            out[i].b = BonePoint(m, b.b.x, b.b.y, b.b.z);
        }
    }
}

Matrix ModelInstance::GetMovementMatrix(float dt) const {
    Vorn::IAnimatable* a = Animatable();
    return a ? a->GetMovementMatrix(dt) : Matrix::_identity;
}

// The -1 for a missing name is also what GetModelSpaceMatrix takes to mean the whole model, so
// check it before passing it on.
int ModelInstance::FindNamedBoneMatrix(const char* name) const {
    Vorn::IAnimatable* a = Animatable();
    return a ? a->FindNamedSubObjectID(name) : -1;
}

// Bone -1 asks for the model's own position matrix; any other index that isn't a valid bone gives
// identity.
Matrix ModelInstance::GetModelSpaceMatrix(int bone) const {
    if (bone == -1) {
        Vorn::IModelEditable* e = renderable ? renderable->GetModelEditableInterface() : nullptr;
        return e ? e->GetPosition() : Matrix::_identity;
    }
    Vorn::IAnimatable* a = Animatable();
    return a && IsValidBone(bone) ? a->GetSubObjectMatrix(bone, true) : Matrix::_identity;
}

Matrix ModelInstance::RootPose() const {
    // The root key is in the rig's space (z up); it is carried into the
    // model's own space (y up) through the skeleton's root.
    ZULD::Skeleton* s = GetSkeleton();
    // Both arrays are checked because element 0 of each is read below.
    if (!s || s->GetNumBones() <= 0 || s->bones.empty() || s->geometry.length.empty()) return Matrix::_identity;
    Matrix pose = Matrix::_identity;
    s->bones[0].pose.GetMatrix(&pose, s->geometry.length[0]);
    const Matrix& root = s->GetRootMatrix();
    // A point goes from model space into the rig's, through the pose, and back. With an identity
    // pose the two root factors cancel and the result is identity. The orthonormal inverse holds
    // only while the root matrix has no scale.
    return root.OrthonormalInverse() * pose * root;
}

// ---- support points -----------------------------------------------------------

bool ModelInstance::GetTargetPoint(Vec3f& out, const char* name) const {
    return entityInfo && entityInfo->GetTargetPoint(GetSubModel(), name, out);
}
bool ModelInstance::GetFootPoint(int index, Vec3f& out) const {
    return entityInfo && entityInfo->GetFootPoint(GetSubModel(), index, out);
}
int ModelInstance::NumFootPoints() const {
    return entityInfo ? entityInfo->GetNumFootPoints(GetSubModel()) : 0;
}

// ---- collision ----------------------------------------------------------------

Collision::STree* ModelInstance::MySTree() const {
    // Looked up afresh at each call, so the pointer returned belongs to the sub-model current at
    // that moment and goes out of date when SetSubModel changes it.
    return collisionInstance ? collisionInstance->GetSTree(GetSubModel()) : nullptr;
}
Collision::BTree* ModelInstance::MyBTree() const {
    return collisionInstance ? collisionInstance->GetBTree(GetSubModel()) : nullptr;
}
Collision::MC_CapsuleList* ModelInstance::MyCapsuleList() const {
    return collisionInstance ? collisionInstance->GetCapsuleList(GetSubModel()) : nullptr;
}
const Collision::MC_CapsuleList* ModelInstance::MyBaseCapsuleList() const {
    return collisionInstance ? collisionInstance->GetBaseCapsuleList(GetSubModel()) : nullptr;
}
VEXACollision::SC_AnimBoxList* ModelInstance::MyAnimBoxList() const {
    return collisionInstance ? collisionInstance->GetAnimBoxList(GetSubModel()) : nullptr;
}

// Builds one main object for the capsules and trees, plus one object for each animated box, all
// with the same owner data and disposition. If none of the requested shapes exists, everything is
// undone and the instance ends up unregistered.
void ModelInstance::RegisterCollision(bool capsules, bool sphereTree, bool triangleTree, bool fourthShape,
                                      bool animBoxesOn, unsigned short iAm, unsigned short collisionId, void* owner,
                                      int userValue, const Matrix& world, bool active) {
    // Dropping the earlier registration first keeps a repeated call from leaving two sets of
    // objects in the manager.
    UnregisterCollision();
    // These flags record what was asked for, not what was found, and UnregisterCollision doesn't
    // clear them.
    registeredCapsules = capsules;
    registeredSTree = sphereTree;
    registeredBTree = triangleTree;
    registeredFourth = fourthShape;
    Collision::MColObject* o = Mgr().New_MColObject();
    if (capsules) o->capsules = MyCapsuleList();
    if (triangleTree) o->btree = MyBTree();
    if (sphereTree) o->stree = MySTree();
    if (animBoxesOn) animBoxes = MyAnimBoxList();
    const bool hasShape = o->capsules || o->btree || o->stree;
    if (!hasShape && !animBoxes) {
        DbgPrint("Warning - no collision detected on an object, ignoring RegisterCollision\n");
        // The game's line names no object: this one names the model and
        // its collision file, missing or without a shape for the sub-model.
        if (!collisionInstance)
            DbgReport(platform::LineKind::MissingData, "collision: %s has no collision file %s\n", modelName.c_str(),
                      CollisionFileName(modelName.c_str()).c_str());
        else
            DbgReport(platform::LineKind::RefusedData, "collision: %s: %s holds no shape for sub-model %d\n",
                      modelName.c_str(), CollisionFileName(modelName.c_str()).c_str(), GetSubModel());
        // This object isn't mainObject yet, so UnregisterCollision can't reach it and it has to be
        // given back separately.
        Mgr().Delete_MColObject(o);
        UnregisterCollision();
        return;
    }
    auto setUp = [&](Collision::MColObject& obj, unsigned short iAmBits, unsigned short collideWith) {
        obj.iAm = iAmBits;
        obj.collideWith = collideWith;
        obj.ownerId = collisionId;
        obj.userData = owner;
        obj.userKind = userValue;
        Mgr().SetObjDisposition(&obj, active ? Collision::MCollisionMgr::ACTIVE : Collision::MCollisionMgr::PASSIVE_TREE);
    };
    if (animBoxes) {
        for (VEXACollision::SC_AnimBox& box : Boxes(animBoxes)) {
            Collision::MColObject* b = Mgr().New_MColObject();
            b->btree = box.tree;
            // Box objects carry the extra bit 0x10, so an iAm of 0x2 becomes 0x12, and their own
            // collideWith mask is empty.
            setUp(*b, static_cast<unsigned short>(iAm | 0x10), 0);
            Mgr().Delete_MColObject(box.object);
            box.object = b;
            // A box whose bone is not in the skeleton stays fixed to the model.
            if (!IsValidBone(box.bone)) Place(*b, world);
        }
    }
    // A model with animated boxes alone gives the unused object back and leaves mainObject null,
    // so later code can't take a null mainObject to mean unregistered.
    if (hasShape) {
        setUp(*o, iAm, 9);
        mainObject = o;
    } else {
        Mgr().Delete_MColObject(o);
    }
}

// Pointers are cleared as their objects go, so a repeated call can't release one twice. The boxes
// themselves belong to collisionInstance; only their manager objects are deleted.
void ModelInstance::UnregisterCollision() {
    Mgr().Delete_MColObject(mainObject);
    mainObject = nullptr;
    if (animBoxes) {
        for (VEXACollision::SC_AnimBox& box : Boxes(animBoxes)) {
            Mgr().Delete_MColObject(box.object);
            box.object = nullptr;
        }
    }
    animBoxes = nullptr;
}

bool ModelInstance::HoldsCollisionObject(const Collision::MColObject* o) const {
    // Null is refused first, because mainObject or a box's object may itself be null and would
    // otherwise match.
    if (!o) return false;
    if (o == mainObject) return true;
    for (const VEXACollision::SC_AnimBox& box : Boxes(animBoxes))
        if (box.object == o) return true;
    return false;
}

// Changes the objects registered now; a later RegisterCollision makes new ones with their usual
// masks. iAm is left as it is.
void ModelInstance::SetPassiveCollision() {
    auto passive = [](Collision::MColObject* o) {
        if (!o) return;
        o->state |= 0x200;
        o->collideWith = 0;
    };
    passive(mainObject);
    if (animBoxes)
        for (VEXACollision::SC_AnimBox& box : Boxes(animBoxes)) passive(box.object);
}

void ModelInstance::UpdateCollisionInfo(const Matrix& world) {
    if (mainObject) PlaceIfMoved(*mainObject, world);
    if (!animBoxes) return;
    for (VEXACollision::SC_AnimBox& box : Boxes(animBoxes)) {
        if (!box.object || !IsValidBone(box.bone)) continue;
        // The factors apply from left to right: exchange the box's axes, carry it by its bone into
        // model space, then into the world. The box therefore moves when either the bone or the
        // model does.
        PlaceIfMoved(*box.object, kAxisSwap * GetModelSpaceMatrix(box.bone) * world);
    }
}

void ModelInstance::SetIsHumanoidWRTCollision() {
    // Clears one bit and keeps the rest, so 0x31 becomes 0x11. The next RegisterCollision sets iAm
    // from its argument again, so this call must come after it.
    if (mainObject) mainObject->iAm &= static_cast<unsigned short>(~0x20u);
}

void ModelInstance::SetCollisionID(unsigned short id) {
    if (mainObject) mainObject->ownerId = id;
}

// On failure the radius and its square are still filled in as a matching pair, 100 and 10000, but
// the centre is left as the caller had it.
bool ModelInstance::MyCollisionSphere(MathLib::BSphere& out) const {
    if (mainObject && mainObject->GetSTreeEnclosingSphere(out)) return true;
    out.radius = 100.0f;
    out.radiusSqd = 10000.0f;
    return false;
}

// Turns a node's id into its array index. If an id occurs twice, the first node wins.
int ModelInstance::GetSTreeNodeByID(int id) const {
    Collision::STree* t = MySTree();
    if (!t) return -1;
    for (int i = 0; i < Collision::STree::kNodes; ++i)
        if (t->nodes[i].id == id) return i;
    return -1;
}

// With both masks zeroed the node stays in the tree but has no bits left to match on.
// ApplyAnimations rewrites only centres, so the node stays disabled through later frames.
bool ModelInstance::DisableStree(int id, int) {
    int i = GetSTreeNodeByID(id);
    if (i < 0) return false;
    MySTree()->nodes[i].lookFor = 0;
    MySTree()->nodes[i].iAm = 0;
    return true;
}

// Gives the node's centre in model space, as last posed by ApplyAnimations. It needs a registered
// main object with a sphere tree. All zeros stands for "not found", which a node centred on the
// origin can resemble.
Vec4f ModelInstance::GetCollisionInfo(int id) const {
    int i = mainObject && mainObject->stree ? GetSTreeNodeByID(id) : -1;
    if (i < 0) return Vec4f{0, 0, 0, 0};
    const Collision::STreeNode& n = MySTree()->nodes[i];
    return n.sphere.v;
}
