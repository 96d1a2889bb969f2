// The world's cutscene manager: plays one cutscene at a time, with its
// cameras, while the world's cutscene flag is set.
#pragma once

#include <string>
#include <vector>

namespace Vorn {
class ICamera;
}

class CutsceneManager {
public:
    struct Camera {
        std::string name;
        Vorn::ICamera* camera; // not owned
    };

    CutsceneManager();
    ~CutsceneManager();
    CutsceneManager(const CutsceneManager&) = delete;
    CutsceneManager& operator=(const CutsceneManager&) = delete;

    // Starts a cutscene of that length (seconds) with its cameras; sets the
    // world's cutscene flag. The first camera is the current one.
    void Start(const char* name, float length, const std::vector<Camera>& cameras);
    // Advances the playing cutscene; it stops by itself at its end.
    void Update(float dt);
    // Stops any playing cutscene and clears the world's cutscene flag.
    void Stop();

    bool IsPlaying() const { return playing; }
    float GetTime() const { return time; }
    const char* GetName() const { return name.c_str(); }
    int GetNumCameras() const { return playing ? static_cast<int>(cameras.size()) : 0; }
    Vorn::ICamera* GetCamera();
    // The index of the playing cutscene's camera of that name; -1 when none.
    int GetCameraIndex(const char* cameraName) const;
    void SetCurrentCamera(int index);
    int GetCurrentCamera() const { return current; }

private:
    bool playing = false;
    std::string name;
    float time = 0.0f;
    float length = 0.0f;
    std::vector<Camera> cameras;
    int current = 0;
};
