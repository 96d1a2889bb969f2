// Collects the files of the demo data and writes both layouts: the disc
// folder (behind "cdrom0:") and the development folder (behind "host0:").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tools {

using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text);
bool WriteFileBytes(const std::string& path, const Bytes& data);
bool ReadFileBytes(const std::string& path, Bytes& out);

class DemoBuilder {
public:
    // A file at a path inside the disc folder ("MODULES/SIO2MAN.IRX").
    void AddDiscFile(const std::string& path, Bytes data);
    // A file at a path inside the development folder ("ps2/data/Levels.txt").
    void AddHostFile(const std::string& path, Bytes data);
    // Removes a disc file (the disc layout moves files into "GAME.WAD").
    void RemoveDiscFile(const std::string& path);

    const std::map<std::string, Bytes>& DiscFiles() const { return disc_; }
    const std::map<std::string, Bytes>& HostFiles() const { return host_; }

    // Writes <out>/disc and <out>/host; false with a message on failure.
    bool Write(const std::string& outDir) const;

private:
    std::map<std::string, Bytes> disc_;
    std::map<std::string, Bytes> host_;
};

// Each part of the demo data registers one contributor; mkdemo runs them in
// order of their rank, then writes the result.
using DemoContributor = std::function<void(DemoBuilder&)>;
void RegisterDemoContributor(int rank, const char* name, DemoContributor fn);
void RunDemoContributors(DemoBuilder& builder);

} // namespace tools
