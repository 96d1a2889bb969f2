// The level list ("Levels.txt" with a built-in fallback), the debug level
// select drawn with the renderer's screen text, the loading notice, the level
// kinds told from level names, and the development flag files.
#pragma once

#include <string>
#include <vector>

#include "Vorn/Render.h"

class World;

struct LevelRecord {
    std::string fileName;    // the level's base name
    std::string secondText;  // shown under the list for the highlighted entry when not empty
    std::string displayName; // may be empty: the file name is shown alone
    bool highlight = false;  // drawn in the highlight colour
};

// Size of the list file buffer: a longer file is read up to this size.
constexpr int kLevelListMaxBytes = 32768;

// Parses list file text into records appended to the list (file order).
void ParseLevelList(const char* text, std::size_t length, std::vector<LevelRecord>& list);

// Empties the list and fills it from the list file ("%sLevels.txt" with a
// prefix; else "host0:/ps2/data/Levels.txt", then "cdrom0:\LEVELS.TXT"),
// else from the built-in list. The bool and the byte have no effect.
void FillLevelList(std::vector<LevelRecord>& list, bool gameLevels, unsigned char mode, const char* prefix);

// Runs the level select until an entry is chosen and copies its file name
// into the buffer (of size bytes). Mode 255 also names the level's files in
// the world variables "geofile" and "entfile". The world is not used.
void RunLevelSelectScreen(World* world, char* levelName, unsigned int size, unsigned char mode, const char* prefix);

// True when the development folder holds the level's map archive
// ("NAME.ent.wad"); always true on a disc boot, whose files live in the
// disc's big file.
bool LevelOnHost(const char* name);
// True when the boot's files hold the level's map archive: the development
// folder on a host boot, the disc's directory on a disc boot.
bool LevelAvailable(const char* name);
// The levels the development folder holds (every "NAME.ent.wad"), sorted and
// joined by ", "; "none" when there are none.
std::string LevelsOnHost();

// Shows a notice while the level loads (three frames).
void LevelSelectedText(const char* text);
// Debug text drawn four times, one pixel up and left, for a bold look.
void DrawBoldText(const char* text, float x, float y, const Vorn::Colour& colour);

bool IsCoopLevel(const char* levelName);
bool IsDeathMatchLevel(const char* levelName);
bool IsSinglePlayerLevel(const char* levelName);

// Deathmatch set-up of development starts: the game type, then the number of players.
constexpr int HARD_CODED_GAME_TYPE = 2;
constexpr int HARD_CODED_PLAYER_NUM = 2;
void GameSelection();
int PlayerNumberSelection();

// Development flag files "D:\UseOldFrontend.txt" and "D:\UseAnyLevel.txt":
// the root of the development host's folder ("host0:"); a disc start has no
// development host and never sees them.
bool UseOldFrontend();
bool UseAnyLevel();

// The camera the level select renders through: a dark blue background and
// identity matrices.
class MyCamera : public Vorn::ICamera {
public:
    Vorn::Colour GetBackgroundColour() override { return Vorn::Colour(0.0f, 0.0f, 0.15f, 1.0f); }
    int GetSceneRequest() override { return -1; }
    Vorn::IViewport* GetViewport() override;
    const MathLib::Matrix& GetCameraMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetViewMatrix() override { return MathLib::Matrix::_identity; }
    const MathLib::Matrix& GetPerspectiveMatrix() override { return MathLib::Matrix::_identity; }
    const Vorn::VornProjectionData& GetProjectionData() override { return projection; }

private:
    Vorn::VornProjectionData projection; // not filled: the renderer's defaults
};
