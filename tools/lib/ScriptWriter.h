// Writes map scripts as the level data stores them: 32-bit little-endian
// words, an opcode followed by its operands, strings as a length word and
// their bytes padded to a word boundary, and the end word -1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

class ScriptWriter {
public:
    ScriptWriter& Op(int opcode) { return Int(opcode); }
    ScriptWriter& Int(int v);
    ScriptWriter& Float(float v);
    ScriptWriter& Bool(bool v) { return Int(v ? 1 : 0); }
    ScriptWriter& Vec(float x, float y, float z) { return Float(x).Float(y).Float(z); }
    // The text padded with zeros to the next word, after a length word
    // that counts the padded bytes.
    ScriptWriter& String(const std::string& text);
    // A length word as given, followed by nothing (for refused lengths).
    ScriptWriter& RawLength(int length) { return Int(length); }
    // Appends the end word and returns the words.
    std::vector<int> End();
    // The words so far, without the end word.
    const std::vector<int>& Words() const { return words; }

    // Commands the tests and the demo use most.
    ScriptWriter& MoveToNode(int node) { return Op(2).Int(node); }
    ScriptWriter& FacePosition(float x, float y, float z, bool threeD, float rate) {
        return Op(13).Vec(x, y, z).Bool(threeD).Float(rate);
    }
    ScriptWriter& Idle(float seconds) { return Op(6).Float(seconds); }
    ScriptWriter& PlaySound(bool wait, int nearRange, int farRange, float volume, const std::string& name) {
        return Op(25).Bool(wait).Int(nearRange).Int(farRange).Float(volume).String(name);
    }
    ScriptWriter& SetLevelFlag(int flag) { return Op(10).Int(flag); }
    ScriptWriter& DeleteEntity(int mapEntity) { return Op(17).Int(mapEntity); }
    ScriptWriter& DropToAI(int state) { return Op(4).Int(state); }

private:
    std::vector<int> words;
};

// The words as the bytes of the level data (little-endian).
std::vector<std::uint8_t> ScriptBytes(const std::vector<int>& words);

} // namespace tools
