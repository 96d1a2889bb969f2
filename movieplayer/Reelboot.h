// REELBOOT, the program the console boots: the chain of boot movies, the
// movies the game asks for, and the hand-off back to the game.
#pragma once

#include "movieplayer/JEX.h"

// The program's entry (the host entry calls it with console-style arguments).
// Returns only when the video library cannot be started.
int ReelbootMain(int argc, char** argv);

namespace reelboot {

// The program's answers to the video library.
class MyEngineToJEXCallback : public JEX::JEXToEngineCallback {
public:
    void ErrorCallback(int handle) override;
    void PlayCallback(int handle) override;
    void StopCallback(int handle) override;
    void EndCallback(int handle) override;
    void PauseCallback(int handle) override;
    void ResumeCallback(int handle) override;
    const char* GetNextFrameSubtitleCallback(int handle, int frame) override;
    void GetCharacterParameter(char c, float& left, float& top, float& right, float& bottom, int& red, int& green,
                               int& blue, int& alpha, float& width, float& height) override;
    virtual void CatchCallback(int handle, JEX::_JEXErrors error);
    virtual void RecoverCallback(int handle, JEX::_JEXErrors error);
    virtual void DieCallback(int handle, JEX::_JEXErrors error);
};

// Closes the movie and starts the next one of the chain (its handle), or
// starts the game. The bool is not used.
int NextMovie(int handle, bool pressed);

// Starts the game program with the argument string; does not return.
[[noreturn]] void ReBootEngine();

} // namespace reelboot
