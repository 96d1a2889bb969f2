// Model resources held in memory (the model files come with the renderer's
// formats later) and the instances the engine creates from them: a bone
// hierarchy posed at rest, the modifier passes, sub-models and query flags.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "Vorn/Renderable.h"

namespace Vorn {

struct ModelBone {
    std::string name;
    int parent; // -1 for a root
    MathLib::Matrix restLocal;
};

struct ModelDesc {
    std::vector<ModelBone> bones; // parents before children
    // A skinned model names its skeleton template (loaded from the default
    // resource pool); animation names are looked up with the prefix first.
    std::string skeletonName;
    std::string animationPrefix;
    bool mirror = false;
    int numSubModels = 1;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
};

// Makes a model known under its resource name (replacing one of that name).
void RegisterModel(const char* name, const ModelDesc& desc);
void ClearModels();
// A new instance of the named model at m, or null for an unknown model.
IRenderable* CreateInstance(const char* name, const MathLib::Matrix& m, const char* instanceName);

// Every model instance alive, in creation order: each adds itself when made
// and removes itself when deleted.
const std::vector<IRenderable*>& GetModelInstanceList();

class ModelInstanceImpl : public IRenderable, public IAnimatable, public IModelQueryable, public IModelEditable {
public:
    ModelInstanceImpl(const ModelDesc& desc, const MathLib::Matrix& m, const char* instanceName);
    ~ModelInstanceImpl() override;

    // IRenderable
    void SetMatrix(const MathLib::Matrix& m) override { position = m; }
    const MathLib::Matrix& GetMatrix() const override { return position; }
    MathLib::BBox3 GetBounds() const override { return bounds; }
    IAnimatable* GetAnimatableInterface() override { return bones.empty() ? nullptr : this; }
    IModelQueryable* GetModelQueryableInterface() override { return this; }
    IModelEditable* GetModelEditableInterface() override { return this; }

    // IAnimatable
    MathLib::Matrix GetSubObjectMatrix(int bone, bool modelSpace) const override;
    MathLib::Matrix GetBoneOffsetMatrix(int bone) const override;
    int GetBoneParentID(int bone) const override;
    int FindNamedSubObjectID(const char* name) const override;
    ZULD::Skeleton* GetSkeleton() override { return skeleton.get(); }
    void ApplyAnimations(float dt) override;
    void AddModifier(ModelModifier* m) override;
    void RemoveModifier(ModelModifier* m) override;
    MathLib::Matrix GetMovementMatrix(float f) override;
    int GetNumBones() const override { return static_cast<int>(bones.size()); }

    // IModelQueryable
    void UseReceiveWorldShadow(bool on) override { receiveWorldShadow = on; }
    void UseStencilCastingShadow(bool on) override { stencilShadow = on; }
    void UseBlobShadow(bool on) override { blobShadow = on; }
    void SetIgnorePVS(bool on) override { ignorePVS = on; }
    int GetNumSubModels() const override { return numSubModels; }
    int GetSubModel() const override { return subModel; }
    void SetSubModel(int s) override {
        if (s >= 0 && s < numSubModels) subModel = s;
    }

    // IModelEditable
    const MathLib::Matrix& GetPosition() const override { return position; }
    int GetNumMatrices() const override { return static_cast<int>(local.size()); }
    MathLib::Matrix GetMatrix(int index) const override;
    const char* GetBoneName(int index) const override;
    void SetPosition(const MathLib::Matrix& m) override { position = m; }
    void SetMatrix(const MathLib::Matrix& m, int index) override;
    MathLib::Matrix* GetMatrixPointer(int index) override;
    void UpdateMatrices() override;

    // The first instance in creation order whose name equals `name` over 16
    // characters; null when none.
    static ModelInstanceImpl* GetInstance(const char* name);

    // Whether the visibility system found the instance visible this view.
    void SetPVSVisibility(bool on) { pvsVisible = on; }
    bool GetPVSVisibility() const { return pvsVisible; }
    bool IsIgnorePVS() const { return ignorePVS; }

    std::string name;
    bool pvsVisible = true;
    // Per bone, sized by the bone count: the animated (local) matrices the
    // skeleton writes, the accumulated (model-space) ones, and the skinning
    // matrices (offset × accumulated).
    std::vector<MathLib::Matrix> local, model, offset, skinning;
    bool receiveWorldShadow = false, stencilShadow = false, blobShadow = false, ignorePVS = false;

private:
    void ComputeModelSpace(std::vector<MathLib::Matrix>& out) const;
    static bool RunModifiers(ModelModifier* head, float dt, MathLib::Matrix* local, MathLib::Matrix* model,
                             IAnimatable* self);

    void BuildSkeleton(const ModelDesc& desc);
    void Skin();

    std::vector<ModelBone> bones;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::unique_ptr<ZULD::Skeleton> skeleton;
    std::string prefix;
    ModelModifier* preModifiers = nullptr;
    ModelModifier* postModifiers = nullptr;
    MathLib::Matrix position;
    MathLib::BBox3 bounds;
    int numSubModels;
    int subModel = 0;
};

} // namespace Vorn
