// A world scene with the audio engine started on the game's timer.
#pragma once

#include "backend/display.h"
#include "tests/audio/KavTestSupport.h"
#include "tests/world/WorldScene.h"
#include "world/WorldAudio.h"

namespace worldtest {

struct AudioScene : WorldScene {
    void SetUp() override {
        WorldScene::SetUp();
        VTimer = 0;
        platform::SoundLogClear();
        world->SoundInit();
        ASSERT_NE(theSndSystem, nullptr);
    }
    WorldAudio* Audio() { return static_cast<WorldAudio*>(world->GetWorldAudio()); }
    // Frames of the audio alone: the vertical-blank count, then the update.
    void AudioFrames(int n, WorldCamera* camera = nullptr) {
        for (int i = 0; i < n; ++i) {
            VTimer = VTimer + 1;
            Audio()->Update(camera);
        }
    }
    KAV::ISndResource* Tone(const char* name, double seconds, std::uint32_t flags = 0) {
        return kavtest::RegisterTone(theSndSystem, name, seconds, flags);
    }
    int LogCount(const std::string& text) const {
        int n = 0;
        for (const std::string& line : platform::SoundLogLines()) n += line.find(text) != std::string::npos;
        return n;
    }
    // A camera entity at the point, rendering a new scene view.
    WorldCamera* CameraAt(const MathLib::Vec3f& p) {
        Actor* owner = Add("viewer");
        world->WORLDGiveMeASceneView(owner->id);
        auto* camera = new WorldCamera;
        world->AddEntityToWorld(camera, 0);
        camera->matrix.row[3] = MathLib::Vec4f{p.x, p.y, p.z, 1};
        camera->MakeCameraFocus(owner->id);
        return camera;
    }
};

} // namespace worldtest
