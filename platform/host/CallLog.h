// A log of calls into the console stand-ins, for tests that check the order
// in which a program starts the console up. Off unless a test installs a sink.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Every logged call appends "name" or "name(argument)" to the sink; null
// turns the log off.
void SetCallLog(std::vector<std::string>* sink);
void LogCall(const char* name);
void LogCall(const char* name, const std::string& argument);

} // namespace platform
