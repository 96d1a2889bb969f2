// The text manager: localised texts of the game and of the current level.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>

class UniCode {
public:
    static constexpr int kNumPlaceholders = 4;

    UniCode();
    ~UniCode();
    // Loads a level's dialogue text.
    void LoadinLevelSpecificText(int language, const char* levelName, bool dialogue);
    // Drops the level's text when a level ends.
    void CleanUp();

    void SetFont(int font) { font_ = font; }
    // The three colours of the next printed texts (kept; this host prints
    // text to the console).
    void SetColours(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        colours_[0] = a;
        colours_[1] = b;
        colours_[2] = c;
    }
    void SetMargin(int left, int right, int top, int bottom);
    // Text for placeholder "%<index>" of the next printed text.
    void FillinString(int index, const char16_t* text);
    // Prints a localised text by its id. With no screen on this host the line
    // goes to the console ("text 0x<id> at (x, y): <text>"), once when it
    // appears or changes at its position, not again every frame it stays.
    void Print(std::uint32_t id, int x, int y, int flags, float scale);

    // The wording of a text id with its placeholders filled ("" for an
    // unknown id; this build holds no localised text files, only the
    // wording of the console-requirement messages).
    std::string Compose(std::uint32_t id) const;

    int GetFont() const { return font_; }

private:
    std::string levelText; // name of the level whose text is loaded
    int font_ = 0;
    std::uint32_t colours_[3] = {0, 0, 0};
    int margin_[4] = {0, 640, 0, 480};
    std::string fill_[kNumPlaceholders];
    // Per screen position: the line last printed there and the vertical
    // blank it was printed at.
    std::map<std::pair<int, int>, std::pair<std::string, std::uint64_t>> shown_;
};

extern UniCode* pUniCode;
