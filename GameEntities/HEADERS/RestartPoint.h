// The restart point entity: binds itself to its restart number when it
// enters the world (its behaviour comes with the mission entities).
#pragma once

#include "Components/EntityLibs/Entity.h"

class RestartPoint : public Entity {};
