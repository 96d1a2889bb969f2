// Model resources held in memory (the model files come with the renderer's
// formats later) and the instances the engine creates from them: a bone
// hierarchy posed at rest, the modifier passes, sub-models and query flags.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Components/Zuld/Zuld.h"
#include "Vorn/PVS.h"
#include "Vorn/Renderable.h"
#include "Vorn/ZUVEffect.h"

class baseobj;
class model;
class Skin;
namespace RsrcManager {
class ResourcePool;
}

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
    // Alternative sub-models (0: a single model, no multi-model).
    int numSubModels = 0;
    MathLib::BBox3 bounds{MathLib::Vec3f{0, 0, 0}, MathLib::Vec3f{0, 0, 0}};
};

// Makes a model known under its resource name (replacing one of that name).
void RegisterModel(const char* name, const ModelDesc& desc);
void ClearModels();
// A new instance of the named model at m: a model made known with
// RegisterModel, else the default resource pool's package model; null for
// an unknown model.
IRenderable* CreateInstance(const char* name, const MathLib::Matrix& m, const char* instanceName);
// The same for models made known with RegisterModel only.
IRenderable* CreateDescribedInstance(const char* name, const MathLib::Matrix& m, const char* instanceName);

// Every model instance alive, in creation order: each adds itself when made
// and removes itself when deleted.
const std::vector<IRenderable*>& GetModelInstanceList();

// A placed copy of a model: its bone hierarchy posed at rest, the modifier
// passes, render switches, depth range, colours and sub-models.
class ModelInstance : public IRenderableInternal,
                      public IMaterialEditable,
                      public IAnimatable,
                      public IModelQueryable,
                      public IModelEditable,
                      public IRenderableVisibility,
                      public IZUVEffectInterface,
                      public IZUVPanel {
public:
    // Switch bits.
    static constexpr unsigned kReceiveWorldShadow = 0x1, kStencilShadow = 0x2, kLightingOff = 0x4,
                              kFoggingOff = 0x8, kFrontmost = 0x10, kBackmost = 0x20, kBlobShadow = 0x40,
                              kIgnorePVS = 0x80;

    // The instance starts at m (stored as it stands: no blob shadow yet).
    // Its base object draws `record` (null: a described model, which has no
    // drawing of its own). A record with bones and no described bones gives
    // the instance its bones, skeleton (the template from `pool`, the
    // default pool when null) and skin through the base object; a
    // multi-model's records are the sub-models SetSubModel picks from.
    ModelInstance(const ModelDesc& desc, const MathLib::Matrix& m, const char* instanceName,
                  ::model* record = nullptr, RsrcManager::ResourcePool* pool = nullptr,
                  std::vector<::model*> subModels = {});
    ~ModelInstance() override;
    ModelInstance(const ModelInstance&) = delete;
    ModelInstance& operator=(const ModelInstance&) = delete;

    // IRenderable
    void SetMatrix(const MathLib::Matrix& m) override;
    const MathLib::Matrix& GetMatrix() const final { return position; }
    const MathLib::BBox3& GetBounds() const final { return bounds; }
    // The visibility test's points of this instance, kept between views
    // (every change of the position or bounds marks them changed).
    PVSPointCache* GetPVSPoints() { return &pvsPoints; }
    void SetBounds(const MathLib::BBox3& b) {
        bounds = b;
        pvsPoints.changed = true;
    }
    void Enable(bool on) override;
    bool IsEnabled() const override { return enabled; }
    const char* GetInstanceName() const override { return name; }
    void SetInstanceName(const char* text) override { CopyInstanceName(name, text); }
    IAnimatable* GetAnimatableInterface() override { return this; }
    IMaterialEditable* GetMaterialEditableInterface() override { return this; }
    IModelQueryable* GetModelQueryableInterface() override { return this; }
    IModelEditable* GetModelEditableInterface() override { return this; }
    IZUVEffectInterface* GetZUVEffectInterface() override { return this; }
    IRenderableVisibility* GetRenderableVisibilityInterface() override { return this; }
    ModelInstance* GetModelInstance() override { return this; }

    // IMaterialEditable: materials are the model's own on this platform.
    void SetMaterial(const void*) override {}

    // IAnimatable
    int GetNumSubObjects() const override { return static_cast<int>(bones.size()); }
    MathLib::Matrix GetSubObjectMatrix(int bone, bool accumulated) const override;
    void SetSubObjectMatrix(int bone, const MathLib::Matrix& m) override;
    int FindNamedSubObjectID(const char* name) const override;
    int GetBoneParentID(int bone) const override;
    // Whether the bone queries go through the bridge (a package bone table).
    bool BridgeBones() const;
    ZULD::Skeleton* GetSkeleton() override { return skeleton.get(); }
    void ApplyAnimations(float dt) override;
    void AddModifier(ModelModifier* m) override;
    void RemoveModifier(ModelModifier* m) override;
    MathLib::Matrix GetMovementMatrix(float f) override;
    MathLib::Matrix GetBoneOffsetMatrix(int bone) const override;

    // IModelQueryable
    void UseReceiveWorldShadow(bool on) override;
    void UseStencilCastingShadow(bool on) override { Switch(kStencilShadow, on); }
    void UseBlobShadow(bool on) override { Switch(kBlobShadow, on); }
    void SetLightingState(bool on) override { Switch(kLightingOff, !on); }
    void SetFoggingState(bool on) override { Switch(kFoggingOff, !on); }
    void SetIgnorePVS(bool on) override { Switch(kIgnorePVS, on); }
    bool IsReceiveWorldShadow() const override { return switches & kReceiveWorldShadow; }
    bool IsStencilCastingShadow() const override { return switches & kStencilShadow; }
    bool IsUsingBlobShadow() const override { return switches & kBlobShadow; }
    bool IsLightingEnabled() const override { return !(switches & kLightingOff); }
    bool IsFoggingEnabled() const override { return !(switches & kFoggingOff); }
    bool IsIgnorePVS() const override { return switches & kIgnorePVS; }
    int GetNumSubModels() const override { return numSubModels; }
    int GetSubModel() const override { return subModel; }
    void SetSubModel(int s) override;
    void SetBlobShadowSize(float s) override { blobShadowSize = s; }
    void SetBlobShadowPosition(float h) override { blobShadowHeight = h; }
    void SetFrontmost() override { switches |= kFrontmost; }
    void SetBackmost() override { switches |= kBackmost; }
    void SetDepthRange(float nearValue, float farValue) override;
    void GetDepthRange(float& nearValue, float& farValue) const override;

    // IModelEditable
    const MathLib::Matrix& GetPosition() const override { return position; }
    int GetNumMatrices() const override { return static_cast<int>(local.size()); }
    MathLib::Matrix GetMatrix(int index) const override;
    const char* GetBoneName(int index) const override;
    void SetPosition(const MathLib::Matrix& m) override;
    void SetMatrix(const MathLib::Matrix& m, int index) override;
    // The position may be written through the pointer at any time after:
    // the visibility test compares it from then on.
    MathLib::Matrix* GetPositionPointer() override {
        pvsPoints.watched = false;
        return &position;
    }
    MathLib::Matrix* GetMatrixPointer(int index) override;
    void UpdateMatrices() override;
    void SetSelfIlluminationColour(const MathLib::Vec4f& c) override;
    MathLib::Vec4f GetSelfIlluminationColour() const override;
    void SetBrightnessMultiplierColour(const MathLib::Vec4f& c) override;
    MathLib::Vec4f GetBrightnessMultiplierColour() const override;

    // IRenderableVisibility: whether the visibility system found the
    // instance visible this view.
    void SetPVSVisibility(bool on) override;
    bool GetPVSVisibility() const override { return pvsVisible; }
    bool WasDrawnLastFrame() const override;

    // IZUVEffectInterface: a model instance is no effect but answers with
    // its panel layer.
    IZUVPanel* GetPanelInterface() override { return this; }
    // IZUVPanel
    void AttachRenderableToPanel(bool on) override;
    bool IsRenderableAttachedToPanel() const override { return attachedToPanel; }

    // The first instance in creation order whose name equals `name` over 16
    // characters; null when none.
    static ModelInstance* GetInstance(const char* name);

    unsigned switches = 0;
    bool pvsVisible = true;
    bool enabled = true;
    bool attachedToPanel = false;
    char name[RenderableInternal::kNameLength + 1] = {};
    // Per bone, sized by the bone count: the animated (local) matrices the
    // skeleton writes, the accumulated (model-space) ones, and the skinning
    // matrices (offset x accumulated).
    std::vector<MathLib::Matrix> local, model, offset, skinning;
    float blobShadowSize = 65.0f;
    float blobShadowHeight = 5.0f;
    // The drawable object: it keeps the depth range and offset (0 to 65535)
    // with their flag, the self-illumination level (0 to 255), the fade and
    // the world matrix. Made with the instance and destroyed with it.
    baseobj* object = nullptr;
    // Times the blob shadow was issued (it draws with the triangles).
    int blobShadowsIssued = 0;

private:
    void Switch(unsigned bit, bool on) {
        if (on)
            switches |= bit;
        else
            switches &= ~bit;
    }
    void ComputeModelSpace(std::vector<MathLib::Matrix>& out) const;
    static int RunModifiers(ModelModifier* head, float dt, MathLib::Matrix* local, MathLib::Matrix* model,
                            IAnimatable* self);

    void BuildSkeleton(const ModelDesc& desc);
    // Bones, skeleton, skin and matrix arrays from the base object's model.
    void AdoptRecordBones();
    void ResetPose();
    void Skin();
    // Bounds from the base object's box (package models).
    void UpdateBoundsFromObject();
    void RenderBlobShadow();

    std::vector<ModelBone> bones;
    std::unique_ptr<ZULD::GeometryInfo> geometry;
    std::unique_ptr<ZULD::Skeleton> skeleton;
    // Skeletons replaced by a sub-model switch: the game may still hold them
    // through GetSkeleton, so they go with the instance.
    std::vector<std::unique_ptr<ZULD::Skeleton>> replacedSkeletons;
    std::string prefix;
    ModelModifier* modifiers = nullptr;
    ModelModifier* postModifiers = nullptr;
    MathLib::Matrix position;
    MathLib::BBox3 bounds;
    PVSPointCache pvsPoints;
    int numSubModels;
    int subModel = 0;
    ModelDesc desc_;
    // A package model's bones: the animated and accumulated arrays the
    // bridge made (bus memory), the skin, and the records of the sub-models.
    bool packageBones = false;
    MathLib::Matrix* animated = nullptr;
    MathLib::Matrix* accumulated = nullptr;
    ::Skin* skin = nullptr;
    RsrcManager::ResourcePool* pool_ = nullptr;
    std::vector<::model*> subModels_;
};

// The root movement for a time step f: f of the pose's rotation angle about
// its axis and f of its translation; f = 1 gives the pose itself, f = 0 the
// identity.
MathLib::Matrix FractionOfPose(const MathLib::Matrix& pose, float f);

// The blob shadow's material in the triangle renderer (0: not looked up
// yet); the engine's reset clears it.
extern unsigned int gBlobShader;

} // namespace Vorn
