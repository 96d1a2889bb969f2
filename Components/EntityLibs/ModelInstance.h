// An entity's handle on its model: the renderer's instance, the model's
// collision data and the collision objects registered for it, and the
// model's support points. One place to reach the skeleton, its controllers,
// bone matrices, root motion, bone modifiers, shadows, sub-models and bounds.
#pragma once

#include <string>

#include "Components/MathLib/MathLib"

namespace Vorn {
class IRenderable;
class IAnimatable;
class IModelQueryable;
class ModelModifier;
} // namespace Vorn
namespace ZULD {
class Skeleton;
class Animation;
class AnimationController;
class SimpleAnimationController;
class CycleAnimationController;
} // namespace ZULD
namespace Collision {
class MColObject;
struct STree;
class BTree;
class MC_CapsuleList;
} // namespace Collision
namespace VEXACollision {
class SC_AnimBoxList;
}
class CollisionInstance;
class EntityModelInfo;

class ModelInstance {
public:
    ModelInstance(const char* modelName, const char* instanceName);
    ~ModelInstance();
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    void LoadCollision(const char* modelName);
    void FindEntityInfo(const char* modelName);
    // The file names a model looks for: collision and support.
    static std::string CollisionFileName(const char* modelName);
    static std::string SupportFileName(const char* modelName);

    // Renderer.
    void UpdateMatrix(const MathLib::Matrix& m);
    void ReceiveWorldShadow(bool);
    void StencilCastingShadow(bool);
    void UseBlobShadow(bool);
    void SetIgnorePVS(bool);
    int GetNumSubModels() const;
    int GetSubModel() const;
    void SetSubModel(int);
    void MyBounds(MathLib::BBox3& out) const;
    void AddModifier(Vorn::ModelModifier*);
    void RemoveModifier(Vorn::ModelModifier*);

    // Skeleton and animation.
    ZULD::Skeleton* GetSkeleton() const;
    ZULD::Skeleton* MySkeleton() const { return GetSkeleton(); }
    const ZULD::Animation* GetAnimation(const char* name) const;
    bool HasAnimation(const char* name) const { return GetAnimation(name) != nullptr; }
    ZULD::SimpleAnimationController* GetSimpleController(const char* name) const;
    ZULD::SimpleAnimationController* GetSimpleController(const char* name, int priority) const;
    static ZULD::CycleAnimationController* GetCycleController();
    void AddAnimationController(ZULD::AnimationController*);
    void UpdateAnimations(float dt);
    void ApplyAnimations();
    MathLib::Matrix GetMovementMatrix(float dt) const;
    int FindNamedBoneMatrix(const char* name) const;
    MathLib::Matrix GetModelSpaceMatrix(int bone) const;
    // The turn (and lift) the playing clips give the skeleton's root bone,
    // in the model's own space; identity while no clip turns the root. A
    // figure bound to the root is drawn where the skeleton keeps the root,
    // so a body that falls or lies applies this to its own placement.
    MathLib::Matrix RootPose() const;
    // Bones of the skeleton (0 without one); every bone index is checked
    // against it.
    int GetNumBones() const;
    bool IsValidBone(int bone) const { return bone >= 0 && bone < GetNumBones(); }

    // Support points of the current sub-model.
    bool GetTargetPoint(MathLib::Vec3f& out, const char* name) const;
    bool GetFootPoint(int index, MathLib::Vec3f& out) const;
    int NumFootPoints() const;

    // Collision.
    void RegisterCollision(bool capsules, bool sphereTree, bool triangleTree, bool fourthShape, bool animBoxes,
                           unsigned short iAm, unsigned short collisionId, void* owner, int userValue,
                           const MathLib::Matrix& world, bool active);
    void UnregisterCollision();
    // Whether the object is one this instance registered and still holds
    // (its main object or one of its animated boxes).
    bool HoldsCollisionObject(const Collision::MColObject* o) const;
    void SetPassiveCollision();
    void UpdateCollisionInfo(const MathLib::Matrix& world);
    void SetIsHumanoidWRTCollision();
    void SetCollisionID(unsigned short id);
    bool MyCollisionSphere(MathLib::BSphere& out) const;
    int GetSTreeNodeByID(int id) const;
    bool DisableStree(int id, int);
    MathLib::Vec4f GetCollisionInfo(int id) const;

    Collision::STree* MySTree() const;
    Collision::BTree* MyBTree() const;
    Collision::MC_CapsuleList* MyCapsuleList() const;
    // The capsules as the model's collision file gives them (the instance's
    // own list starts as a copy of these).
    const Collision::MC_CapsuleList* MyBaseCapsuleList() const;
    VEXACollision::SC_AnimBoxList* MyAnimBoxList() const;

    // The model file the instance was made from.
    std::string modelName;
    Vorn::IRenderable* renderable;
    CollisionInstance* collisionInstance;
    EntityModelInfo* entityInfo;
    Collision::MColObject* mainObject;
    VEXACollision::SC_AnimBoxList* animBoxes;
    bool registeredCapsules, registeredSTree, registeredBTree, registeredFourth;

private:
    Vorn::IAnimatable* Animatable() const;
    Vorn::IModelQueryable* Queryable() const;
};
