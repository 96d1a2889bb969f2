// Renderable instances and the interfaces the game reaches them by:
// animation and bones, materials, sprites, model queries, position edits,
// visibility, and the modifiers that bend a posed skeleton.
#pragma once

#include "Components/MathLib/MathLib"

namespace ZULD {
class Skeleton;
class AnimationStream;
}

namespace Vorn {

class IAnimatable;
class IMaterialEditable;
class ISpritePlottable;
class IModelQueryable;
class IModelEditable;
class IRenderableVisibility;
class IZUVEffectInterface;
class IGlass;
class ModelInstance;

// A bone modifier. Modifiers on the first list run on the posed skeleton
// before the bone matrices are accumulated, those on the post-modifier list
// after; Apply answers more than 0 when it changed a matrix.
class ModelModifier {
public:
    virtual ~ModelModifier() {}
    // Links into or out of one of a model's two modifier lists.
    virtual void Add(ModelModifier*& modifiers, ModelModifier*& postModifiers) = 0;
    virtual void Remove(ModelModifier*& modifiers, ModelModifier*& postModifiers) = 0;
    virtual int Apply(MathLib::Matrix* animated, MathLib::Matrix* accumulated, IAnimatable* animatable) = 0;
    virtual void Update(float dt) = 0;

    ModelModifier* prev = nullptr;
    ModelModifier* next = nullptr;
};

// A modifier of the post-modifier list (added at its front).
class ModelPostModifier : public ModelModifier {
public:
    void Add(ModelModifier*& modifiers, ModelModifier*& postModifiers) override;
    void Remove(ModelModifier*& modifiers, ModelModifier*& postModifiers) override;
};

// The base of everything the engine draws. The interface queries answer
// null unless the renderable supports that interface.
class IRenderable {
public:
    virtual ~IRenderable() {}
    virtual void SetMatrix(const MathLib::Matrix& m) = 0;
    // The world matrix (identity for those that keep none).
    virtual const MathLib::Matrix& GetMatrix() const { return MathLib::Matrix::_identity; }
    virtual const MathLib::BBox3& GetBounds() const = 0;
    // Shows or hides the instance.
    virtual void Enable(bool on) { enabled_ = on; }
    virtual bool IsEnabled() const { return enabled_; }
    // The instance name ("" for those that keep none); 16 characters are kept.
    virtual const char* GetInstanceName() const { return ""; }
    virtual void SetInstanceName(const char*) {}
    virtual IAnimatable* GetAnimatableInterface() { return nullptr; }
    virtual IMaterialEditable* GetMaterialEditableInterface() { return nullptr; }
    virtual ISpritePlottable* GetSpritePlottableInterface() { return nullptr; }
    virtual IModelQueryable* GetModelQueryableInterface() { return nullptr; }
    virtual IModelEditable* GetModelEditableInterface() { return nullptr; }
    virtual IZUVEffectInterface* GetZUVEffectInterface() { return nullptr; }
    virtual IGlass* GetGlassInterface() { return nullptr; }
    virtual IRenderableVisibility* GetRenderableVisibilityInterface() { return nullptr; }

private:
    bool enabled_ = true;
};

// The engine's own renderables: a model instance answers with itself.
class IRenderableInternal : public IRenderable {
public:
    virtual ModelInstance* GetModelInstance() { return nullptr; }
};

// The renderable frame of the primitive renderers: a matrix, an enabled
// flag and a 16-character name (kept terminated).
class RenderableInternal : public IRenderableInternal {
public:
    static constexpr int kNameLength = 16;
    void SetMatrix(const MathLib::Matrix& m) override { matrix = m; }
    const MathLib::Matrix& GetMatrix() const override { return matrix; }
    void Enable(bool on) override { enabled = on; }
    bool IsEnabled() const override { return enabled; }
    const char* GetInstanceName() const override { return name; }
    void SetInstanceName(const char* text) override;

    MathLib::Matrix matrix = MathLib::Matrix::_identity;
    bool enabled = true;
    char name[kNameLength + 1] = {};
};

// Copies at most 16 characters of text (null counts as "") into a
// 17-character buffer, always terminated.
void CopyInstanceName(char (&out)[RenderableInternal::kNameLength + 1], const char* text);

class IMaterialEditable {
public:
    virtual ~IMaterialEditable() {}
    virtual void SetMaterial(const void* handle) = 0;
};

class IAnimatable {
public:
    virtual ~IAnimatable() {}
    // Number of bones; every bone index is checked against it.
    virtual int GetNumSubObjects() const = 0;
    // The bone's accumulated (model-space) or animated matrix; the identity
    // for an index out of range.
    virtual MathLib::Matrix GetSubObjectMatrix(int bone, bool accumulated) const = 0;
    virtual void SetSubObjectMatrix(int bone, const MathLib::Matrix& m) = 0;
    // -1 when there is no such bone.
    virtual int FindNamedSubObjectID(const char* name) const = 0;
    virtual int GetBoneParentID(int bone) const = 0;
    virtual ZULD::Skeleton* GetSkeleton() = 0;
    virtual void ApplyAnimations(float dt) = 0;
    virtual bool ApplyCutscene(float, ZULD::AnimationStream*) { return false; }
    virtual void AddModifier(ModelModifier* m) = 0;
    virtual void RemoveModifier(ModelModifier* m) = 0;
    virtual MathLib::Matrix GetMovementMatrix(float fraction) = 0;
    // The bone's inverse rest-pose matrix.
    virtual MathLib::Matrix GetBoneOffsetMatrix(int bone) const = 0;
};

class IModelQueryable {
public:
    virtual ~IModelQueryable() {}
    virtual void UseReceiveWorldShadow(bool) = 0;
    virtual void UseStencilCastingShadow(bool) = 0;
    virtual void UseBlobShadow(bool) = 0;
    virtual void SetLightingState(bool) = 0;
    virtual void SetFoggingState(bool) = 0;
    virtual void SetIgnorePVS(bool) = 0;
    virtual bool IsReceiveWorldShadow() const = 0;
    virtual bool IsStencilCastingShadow() const = 0;
    virtual bool IsUsingBlobShadow() const = 0;
    virtual bool IsLightingEnabled() const = 0;
    virtual bool IsFoggingEnabled() const = 0;
    virtual bool IsIgnorePVS() const = 0;
    virtual int GetNumSubModels() const = 0;
    virtual int GetSubModel() const = 0;
    virtual void SetSubModel(int) = 0;
    virtual void SetBlobShadowSize(float) = 0;
    virtual void SetBlobShadowPosition(float) = 0;
    virtual void SetFrontmost() = 0;
    virtual void SetBackmost() = 0;
    virtual void SetDepthRange(float nearValue, float farValue) = 0;
    virtual void GetDepthRange(float& nearValue, float& farValue) const = 0;
};

class IModelEditable {
public:
    virtual ~IModelEditable() {}
    virtual const MathLib::Matrix& GetPosition() const = 0;
    // The animated (bone-local) matrices: their count, matrix i, its bone's
    // name (null out of range) and a pointer to it (null out of range).
    virtual int GetNumMatrices() const = 0;
    virtual MathLib::Matrix GetMatrix(int index) const = 0;
    virtual const char* GetBoneName(int index) const = 0;
    // Places the instance (no blob shadow is drawn).
    virtual void SetPosition(const MathLib::Matrix& m) = 0;
    virtual void SetMatrix(const MathLib::Matrix& m, int index) = 0;
    virtual MathLib::Matrix* GetPositionPointer() = 0;
    virtual MathLib::Matrix* GetMatrixPointer(int index) = 0;
    // Recomputes the accumulated and skinning matrices from the animated ones.
    virtual void UpdateMatrices() = 0;
    virtual int GetNumSubModels() const = 0;
    // Levels of detail and vertex access are not supported on this
    // platform: one level, no vertices, no buffer, no morphs.
    virtual int GetNumLODs(int) const { return 1; }
    virtual int GetNumVertices(int, int) const { return 0; }
    virtual void* GetVertexBufferPointer(int, int) { return nullptr; }
    virtual void UpdateVertices(int, int) {}
    virtual void* CreateMorph(const void*, const void*, const void*) { return nullptr; }
    virtual void SetSelfIlluminationColour(const MathLib::Vec4f&) = 0;
    virtual MathLib::Vec4f GetSelfIlluminationColour() const = 0;
    virtual void SetBrightnessMultiplierColour(const MathLib::Vec4f&) = 0;
    virtual MathLib::Vec4f GetBrightnessMultiplierColour() const = 0;
};

class IRenderableVisibility {
public:
    virtual ~IRenderableVisibility() {}
    virtual void SetPVSVisibility(bool) = 0;
    virtual bool GetPVSVisibility() const = 0;
    virtual bool WasDrawnLastFrame() const = 0;
};

} // namespace Vorn
