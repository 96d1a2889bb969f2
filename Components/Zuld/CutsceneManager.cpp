#include "Components/Zuld/CutsceneManager.h"

#include <strings.h>

#include "world/World.h"

namespace {
constexpr unsigned int kCutsceneFlag = 0x40;
}

CutsceneManager::CutsceneManager() = default;
CutsceneManager::~CutsceneManager() = default;

void CutsceneManager::Start(const char* cutscene, float seconds, const std::vector<Camera>& cams) {
    playing = true;
    name = cutscene ? cutscene : "";
    time = 0.0f;
    length = seconds;
    cameras = cams;
    current = 0;
    if (theWorld) theWorld->flags |= kCutsceneFlag;
}

void CutsceneManager::Update(float dt) {
    if (!playing) return;
    time += dt;
    if (time >= length) Stop();
}

void CutsceneManager::Stop() {
    playing = false;
    cameras.clear();
    current = 0;
    if (theWorld) theWorld->flags &= ~kCutsceneFlag;
}

Vorn::ICamera* CutsceneManager::GetCamera() {
    if (!playing || current < 0 || current >= static_cast<int>(cameras.size())) return nullptr;
    return cameras[static_cast<size_t>(current)].camera;
}

int CutsceneManager::GetCameraIndex(const char* cameraName) const {
    if (!playing || !cameraName) return -1;
    for (size_t i = 0; i < cameras.size(); ++i)
        if (strcasecmp(cameras[i].name.c_str(), cameraName) == 0) return static_cast<int>(i);
    return -1;
}

void CutsceneManager::SetCurrentCamera(int index) {
    if (index >= 0 && index < static_cast<int>(cameras.size())) current = index;
}
