// The level map file in memory: a readable archive entry whose reads are
// checked against the bytes it holds, so that a damaged map is refused with
// a message naming the file, the item and its offset.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Components/MathLib/MathLib"
#include "Vorn/FileManager.h"

class MapFile : public Vorn::IFile {
public:
    MapFile(std::string name, std::vector<std::uint8_t> bytes);

    bool Read(void* buffer, int count) override;
    void Skip(int count) override;
    bool AtEOF() override { return position >= bytes.size(); }
    unsigned int GetSize() override { return static_cast<unsigned int>(bytes.size()); }

    // The readers of the map's fields. A word past the end reads as 0 and is
    // counted as missing; once the map is refused every read gives 0.
    std::int32_t Int(const char* item);
    std::uint32_t Word(const char* item);
    float Float(const char* item);
    MathLib::Vec3f Vector(const char* item);
    // A count of elements of at least elementSize bytes each: a negative
    // count, or one the bytes left (and one missing end word) cannot hold,
    // refuses the map (0).
    int Count(const char* item, int elementSize);
    // A block: a byte count and that many bytes. A block past the end of the
    // file refuses the map (false).
    bool Block(const char* item, std::vector<std::uint8_t>& out);
    // Refuses the map: the first refusal's message is kept.
    void Refuse(const char* item, const char* why);

    bool Refused() const { return refused; }
    const std::string& Error() const { return error; }
    int MissingWords() const { return missingWords; }
    std::size_t Position() const { return position; }
    std::size_t Left() const { return bytes.size() - position; }
    // The map version the records of this file are read with.
    int mapVersion = 0;

    // The map file behind an entry handed to a record reader; null when the
    // entry was not opened as a map file.
    static MapFile* From(Vorn::IFile* file);

private:
    bool Take(void* out, std::size_t n, const char* item);
    std::string name;
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    bool refused = false;
    int missingWords = 0;
    std::string error;
};

// Names ending at their first zero or at the end of their block.
std::string MapText(const std::vector<std::uint8_t>& block);
