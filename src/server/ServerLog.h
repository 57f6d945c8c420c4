#pragma once
// Log lines of the server, to standard error, with a UTC time stamp and a level.
#include <string_view>

namespace mq::server {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

void SetLogLevel(LogLevel level);
bool ParseLogLevel(std::string_view text, LogLevel& out);
void LogLine(LogLevel level, std::string_view text);
inline void LogInfo(std::string_view text) { LogLine(LogLevel::Info, text); }
inline void LogWarning(std::string_view text) { LogLine(LogLevel::Warning, text); }
inline void LogError(std::string_view text) { LogLine(LogLevel::Error, text); }
inline void LogDebug(std::string_view text) { LogLine(LogLevel::Debug, text); }

}  // namespace mq::server
