// A log of calls into the console stand-ins (tests only).
#include "platform/host/CallLog.h"

namespace platform {
namespace {
std::vector<std::string>* g_sink = nullptr;
}

void SetCallLog(std::vector<std::string>* sink) { g_sink = sink; }

void LogCall(const char* name) {
    if (g_sink) g_sink->push_back(name);
}

void LogCall(const char* name, const std::string& argument) {
    if (g_sink) g_sink->push_back(std::string(name) + "(" + argument + ")");
}

} // namespace platform
