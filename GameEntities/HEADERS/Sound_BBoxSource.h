// The box-source sound entity, as far as the ambient sound manager reads and
// writes it: its enter and leave scripts and its inside flag.
#pragma once

#include "Components/EntityLibs/Sentient.h"

class Sound_BBoxSource : public ENTITYsentient {
public:
    int enterEvent = -1; // script started when the camera enters the box
    int leaveEvent = -1; // script started when it leaves
    int inside = 0;      // 1 while the camera is inside
    // Its own states come with the entity class; only the script managers run.
    void Despatch(int, bool) override {}
};
