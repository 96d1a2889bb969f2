// The game's entity factory table.
#pragma once

class EntityFactory;

int GetNumAIFactories();
// Factory i of the table, null outside it.
EntityFactory* GetAIFactory(int index);
