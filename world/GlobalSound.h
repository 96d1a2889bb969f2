// The user-interface sounds that menus play without a position.
#pragma once

#include <map>
#include <string>

#include "audio/KAV.h"

class IGlobalSound {
public:
    virtual ~IGlobalSound() {}
    // The singleton, made on first use.
    static IGlobalSound* Create();
    // Plays a global sound by short name ("Select", "Back", "Scroll");
    // no name stops every global sound.
    static void Play(const char* name, float volume);
};

class GlobalSound : public IGlobalSound {
public:
    GlobalSound(KAV::ISndEmitter* emitter, KAV::ISndResource* unused);
    ~GlobalSound() override;
    static GlobalSound* GetInstance();
    // The singleton, or null; never makes it.
    static GlobalSound* Peek() { return _instance; }
    void Trigger(const char* name, float volume);
    KAV::ISndEmitter* GetEmitter() const { return emitter; }
    const std::map<std::string, KAV::ISndResource*>& Table() const { return table; }

    static GlobalSound* _instance;

private:
    std::map<std::string, KAV::ISndResource*> table;
    KAV::ISndEmitter* emitter;
};
