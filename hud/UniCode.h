// The text manager: localised texts of the game and of the current level.
#pragma once

#include <string>

class UniCode {
public:
    UniCode();
    ~UniCode();
    // Loads a level's dialogue text.
    void LoadinLevelSpecificText(int language, const char* levelName, bool dialogue);
    // Drops the level's text when a level ends.
    void CleanUp();

private:
    std::string levelText; // name of the level whose text is loaded
};

extern UniCode* pUniCode;
