// The game's entity factory table handed to the world at level start. The
// entity classes register here as they are added.
#include "game/ai/AIFactories.h"

int GetNumAIFactories() {
    return 0;
}

EntityFactory* GetAIFactory(int) {
    return nullptr;
}
