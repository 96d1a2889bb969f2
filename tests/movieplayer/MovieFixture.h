// Shared pieces of the movie player's tests: movies written by our encoder
// into a disc folder, and an engine callback that records what it is told.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "movieplayer/JEX.h"
#include "tools/mkmovie/MovieEncoder.h"

namespace movietest {

// Encodes (once per set of movie parameters) and returns the movie's bytes.
const tools::EncodedMovie& Movie(int width, int height, int frames, int bFrames = 2, int tracks = 1);

// A fresh disc folder holding the given files; BRONDELS_DISC points at it.
std::string MakeDisc(const std::string& name, const std::map<std::string, tools::Bytes>& files);

struct Engine : JEX::JEXToEngineCallback {
    std::vector<std::string> events;
    std::vector<int> subtitleFrames;
    std::function<void(int)> onEnd;
    void ErrorCallback(int h) override { events.push_back("error " + std::to_string(h)); }
    void PlayCallback(int h) override { events.push_back("play " + std::to_string(h)); }
    void StopCallback(int h) override { events.push_back("stop " + std::to_string(h)); }
    void EndCallback(int h) override {
        events.push_back("end " + std::to_string(h));
        if (onEnd) onEnd(h);
    }
    void PauseCallback(int h) override { events.push_back("pause " + std::to_string(h)); }
    void ResumeCallback(int h) override { events.push_back("resume " + std::to_string(h)); }
    const char* GetNextFrameSubtitleCallback(int, int frame) override {
        subtitleFrames.push_back(frame);
        return nullptr;
    }
    void GetCharacterParameter(char, float&, float&, float&, float&, int&, int&, int&, int&, float&, float&) override {}
    bool Saw(const std::string& e) const {
        for (auto& x : events)
            if (x == e) return true;
        return false;
    }
};

// A fresh manager, initialised with the default memory and file callbacks;
// the engine callback is owned by the manager.
JEX::IVideoManager* FreshManager(Engine*& engine, JEX::_JEXVideoModes mode = JEX::JEX_VIDEOMODE_480);

} // namespace movietest
