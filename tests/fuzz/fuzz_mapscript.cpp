// Map scripts: any words decode command by command without reading past the
// script.
#include <cstdint>
#include <string>
#include <vector>

#include "Components/EntityLibs/ScriptCommands.h"
#include "core/DbgPrint.h"
#include "tests/fuzz/quiet_print.h"
#include "tools/lib/ScriptWriter.h"

// Each pass reads one opcode from the stream and lets DecodeScriptCommand take that command's
// operands from the same stream, so the next opcode is read wherever the decoder stopped. The
// commands are built and deleted but not run. The loop ends at the end of the data, on an overrun,
// at opcode -1 or after 4096 commands.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    QuietGamePrint();
    ScriptStream in(data, data + size);
    for (int commands = 0; commands < 4096 && !in.AtEnd() && !in.Overrun(); ++commands) {
        const int op = in.ReadInt();
        if (op == -1) break;
        bool valid = true;
        // The decoded command belongs to the caller; deleting a null result does nothing.
        delete DecodeScriptCommand(op, in, valid);
    }
    return 0;
}

// The first seed chains commands with different operand types, among them a string, and the second
// mixes in a bare opcode 20.
extern "C" void BrondelsFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
    using tools::ScriptWriter;
    seeds.push_back(tools::ScriptBytes(ScriptWriter()
                                           .MoveToNode(0)
                                           .FacePosition(300, 0, 1000, false, 1.0f)
                                           .Idle(0.2f)
                                           .PlaySound(true, 1, 50, 1.0f, "hello")
                                           .SetLevelFlag(3)
                                           .End()));
    seeds.push_back(tools::ScriptBytes(ScriptWriter().DeleteEntity(2).DropToAI(4).Op(20).End()));
}
