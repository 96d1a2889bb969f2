// Preview mode: level start-up, the preview game and the frame-time overlay.
#include "core/Preview.h"

#include "Components/EntityLibs/ModelInstance.h"
#include "Components/EntityLibs/SpawnData.h"
#include "Components/Zuld/Zuld.h"
#include "Vorn/Sprite.h"
#include "Vorn/Vorn.h"
#include "core/MainLoop.h"
#include "core/ResourceManager.h"
#include "game/ai/AIFactories.h"
#include "platform/ee/kernel.h"
#include "world/World.h"
#include "platform/host/GameWarnings.h"

namespace {

constexpr float kLeft = 64.0f;
constexpr float kWidth = 512.0f;

RsrcManager::ResourcePool* DefaultPool() {
    return RsrcManager::ResourceMgr::GetSingleton()->GetDefaultResourcePool();
}

Vorn::IRenderable* NewInstance(const char* shader) {
    if (!theVorn) return nullptr;
    return theVorn->CreateInstance(RsrcManager::ResourceHandle(shader, DefaultPool()), MathLib::Matrix::_identity,
                                   nullptr);
}

// The instance's sprite interface, or null.
Vorn::ISpritePlottable* SpriteOf(Vorn::IRenderable* instance) {
    return instance ? instance->GetSpritePlottableInterface() : nullptr;
}

// Vertices 0 to 3 of a sprite.
void SetCorners(Vorn::ISpritePlottable* sprite, float x0, float y0, float x1, float y1, float x2, float y2, float x3,
                float y3) {
    if (!sprite) return;
    sprite->SetVertexPosition(0, x0, y0);
    sprite->SetVertexPosition(1, x1, y1);
    sprite->SetVertexPosition(2, x2, y2);
    sprite->SetVertexPosition(3, x3, y3);
}

// A small triangle under the bar at x, its tip at y.
void SetPointer(Vorn::ISpritePlottable* sprite, float x, float y) {
    SetCorners(sprite, x, y, x, y, x - 5.0f, y + 10.0f, x + 5.0f, y + 10.0f);
}

// Position along the bar of a time against the span of the bar.
float BarX(float seconds, float span) {
    float r = seconds / span;
    if (r > 1.0f) r = 1.0f;
    return kLeft + kWidth * r;
}

// Loads the preview archive's resources into the default pool.
void LoadPreviewResources() {
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (!files) return;
    if (Vorn::IWad* wad = files->OpenWAD(PreviewSupport::kArchive, Vorn::kResourceFile, Vorn::kOpenWadWithPackage))
        wad->RegisterResources(theVorn, DefaultPool(), false);
    else
        platform::Report(platform::LineKind::MissingData, "Preview: archive %s did not open: no frame-time overlay\n", PreviewSupport::kArchive);
    files->CloseWAD();
}

} // namespace

IPreviewSupport* IPreviewSupport::Create(float frameTime, int frames) {
    return new PreviewSupport(frameTime, frames);
}

PreviewSupport::PreviewSupport(float frameTime, int frames) {
    LoadPreviewResources();
    warningIcon = NewInstance(kIconShader);
    if (Vorn::ISpritePlottable* icon = SpriteOf(warningIcon)) {
        SetCorners(icon, 512, 64, 576, 64, 512, 128, 576, 128);
        warningIcon->Enable(false);
    } else {
        delete warningIcon;
        warningIcon = nullptr;
    }
    bar = NewInstance(kSpeedBarShader);
    SetCorners(SpriteOf(bar), 64, 420, 576, 420, 64, 440, 576, 440);
    for (int i = 0; i <= frames; ++i) {
        Vorn::IRenderable* tick = NewInstance(kSpeedBarShader);
        if (!tick) continue;
        SetPointer(SpriteOf(tick), kLeft + static_cast<float>(i) * kWidth / static_cast<float>(frames), 442);
        ticks.push_back(tick);
    }
    peakPointer = NewInstance(kSpeedBarShader);
    if (Vorn::ISpritePlottable* pointer = SpriteOf(peakPointer))
        for (int c = 0; c < 4; ++c) pointer->SetVertexColour(c, Vorn::Colour(255, 0, 0, 255));
    this->frameTime = frameTime;
    this->frames = frames;
    warningFrames = 0;
    peak = 0.0f;
}

PreviewSupport::~PreviewSupport() {
    delete warningIcon;
    delete bar;
    for (Vorn::IRenderable* tick : ticks) delete tick;
    delete peakPointer;
}

Vorn::ISpritePlottable* PreviewSupport::Icon() const {
    return SpriteOf(warningIcon);
}
Vorn::ISpritePlottable* PreviewSupport::Bar() const {
    return SpriteOf(bar);
}
Vorn::ISpritePlottable* PreviewSupport::PeakPointer() const {
    return SpriteOf(peakPointer);
}

void PreviewSupport::UpdateColours(Vorn::ISpritePlottable* sprite) {
    if (!sprite) return;
    float c = 1.0f;
    if (Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr) {
        // A scale of 0 or less would give no finite brightness: left at 1.
        if (gamma->GetScale() > 0.0f) c = 1.0f / gamma->GetScale();
    }
    for (int corner = 0; corner < 4; ++corner) sprite->SetVertexColour(corner, Vorn::Colour(c, c, c, 1.0f));
}

void PreviewSupport::Poll(float dt) {
    UpdateColours(Icon());
    if (dt > frameTime) warningFrames = kWarningFrames;
    // The icon shows in every frame that starts with frames left: a slow
    // frame shows it for kWarningFrames frames, itself included.
    if (warningIcon) warningIcon->Enable(warningFrames != 0);
    if (warningFrames > 0) --warningFrames;

    const float span = frameTime * static_cast<float>(frames);
    if (Vorn::ISpritePlottable* sprite = Bar()) {
        const float x = BarX(dt, span);
        sprite->SetVertexPosition(1, x, 420);
        sprite->SetVertexPosition(3, x, 440);
    }
    if (dt > peak) peak = dt;
    SetPointer(PeakPointer(), BarX(peak, span), 454);
    // The texture-memory figures come from the renderer's variable manager,
    // which this program's engine does not offer (GetVariableManager is null).
}

Vorn::ILight* gPreviewLight = nullptr;

void LoadLevelForPreview() {
    theWorld->WorldQuickStart(theWorld->GetVariable("entfile")->GetValue(), GetNumAIFactories, GetAIFactory);

    SpawnData camera;
    if (camera.MakeSpawnData(4 + 4 + 4 + 12 + 4 + 12 + 4)) {
        const MathLib::Vec3f origin{0.0f, 0.0f, 0.0f};
        camera.SetSpawnBlockINT(0);
        camera.SetSpawnBlockFLOAT(70.0f);
        camera.SetSpawnBlockFLOAT(0.2f);
        camera.SetSpawnBlockVECTOR(origin);
        camera.SetSpawnBlockFLOAT(0.2f);
        camera.SetSpawnBlockVECTOR(origin);
        camera.SetSpawnBlockFLOAT(0.2f);
    }
    const int cameraId = theWorld->WORLDSpawnEntity(kCameraClassId, -1, &camera);
    if (Entity* entity = cameraId >= 0 ? theWorld->GetEntityFromWorld(cameraId) : nullptr) {
        entity->matrix.row[3] = MathLib::Vec4f{0.0f, 0.0f, 0.0f, 1.0f};
    } else {
        scePrintf("Preview: no \"Camera\" entity class in this build: previewing without a camera entity\n");
    }

    const char* daft = theWorld->GetVariable("daftentity")->GetValue();
    if (*daft) {
        // Entity pool exhaustion gives null (no constructor runs).
        if (DaftEntity* entity = new DaftEntity(daft)) {
            theWorld->AddEntityToWorld(entity, 0);
            entity->Run();
        } else {
            scePrintf("Preview: no entity memory for the model %s\n", daft);
        }
        if (Vorn::ILightManager* lights = theVorn ? theVorn->GetLightManager() : nullptr) {
            lights->SetAmbient(Vorn::Colour(0.2f, 0.2f, 0.2f, 1.0f));
            // The preview owns its light; a later preview load replaces it.
            delete gPreviewLight;
            gPreviewLight = lights->CreateOmni(MathLib::Vec3f{5774.0f, 5774.0f, 5774.0f}, -1.0f);
            if (gPreviewLight) gPreviewLight->SetMultiplier(0.8f);
        }
        if (Vorn::IGammaManager* gamma = theVorn ? theVorn->GetGammaManager() : nullptr) gamma->SetScale(2.5f);
    } else {
        theWorld->LoadGeometry(theWorld->GetVariable("geofile")->GetValue());
    }

    // A later preview load replaces the overlay rather than leaking it.
    delete previewSupt;
    previewSupt = IPreviewSupport::Create(1.0f / 60.0f, 2);
    new PreviewGame;
}

// ---- the model of a model preview ---------------------------------------------------------

DaftEntity::DaftEntity(const char* name) {
    static SpawnData empty; // one empty record shared by every daft entity
    FromSpawn(&empty);
    InitialiseEntityMembers();
    modelName = name ? name : "";
    speedFactor = 1.0f;
}

void DaftEntity::LoadModel() {
    matrix = MathLib::Matrix::_identity;
    // A model that does not load is not asked for again every frame.
    modelTried = true;
    Vorn::IFileManager* files = theVorn ? theVorn->GetFileManager() : nullptr;
    if (files) {
        if (Vorn::IWad* wad =
                files->OpenWAD(modelName.c_str(), static_cast<Vorn::ResourceType>(3), Vorn::kOpenWadWithPackage))
            wad->RegisterResources(theVorn, DefaultPool(), false);
    }
    const bool loaded = ENTITYLoadModel(modelName.c_str(), nullptr);
    if (files) files->CloseWAD();
    if (!loaded) {
        platform::Report(platform::LineKind::MissingData, "Preview: the model %s did not load\n", modelName.c_str());
        return;
    }
    ZULD::Skeleton* skeleton = model->GetSkeleton();
    const char* animationName = theWorld->GetVariable("animation")->GetValue();
    if (!skeleton || !*animationName) return;
    // The archive is closed by now, so the animation's own file only opens
    // while another archive is current; one that does not load is refused
    // and the template's animation of that name (if any) plays.
    skeleton->GetTemplate()->AddAnimation(new ZULD::SingleAnimation(
        ZULD::HashedString(animationName, ZULD::HashedString::kOwned), animationName));
    const ZULD::Animation* animation = skeleton->GetAnimation(animationName);
    if (!animation) return;
    ZULD::SimpleAnimationController* first = ZULD::gSACPool.Get();
    first->Initialise(animation, -1);
    skeleton->AddAnimationController(first);
    ZULD::SimpleAnimationController* second = ZULD::gSACPool.Get();
    second->Initialise(animation, animation->GetDefaultPriority());
    skeleton->AddAnimationController(second);
}

void DaftEntity::PlayTest(const char* name) {
    if (ZULD::SimpleAnimationController* controller = model->GetSimpleController(name)) {
        controller->playState = kTestPlayState;
        model->AddAnimationController(controller);
    }
}

void DaftEntity::Run() {
    if (!model) {
        if (!modelTried) LoadModel();
    } else {
        if (theWorld->WORLDControlRead(0, kControlTest1, 1) != 0.0f)
            PlayTest("test1");
        else if (theWorld->WORLDControlRead(0, kControlTest2, 1) != 0.0f)
            PlayTest("test2");
        const bool faster = theWorld->WORLDControlRead(0, kControlFaster, 0) != 0.0f;
        const bool slower = theWorld->WORLDControlRead(0, kControlSlower, 0) != 0.0f;
        if (faster && slower)
            speedFactor = 1.0f;
        else if (faster)
            speedFactor *= kFasterStep;
        else if (slower)
            speedFactor *= kSlowerStep;
        const float step = theWorld->frameStep * speedFactor;
        model->UpdateAnimations(step);
        model->ApplyAnimations();
        matrix = model->GetMovementMatrix(step) * matrix;
    }
    if (model) model->UpdateMatrix(matrix);
}
