/*
 * Checks each message against a process-wide minimum level, then writes it as one line under a
 * lock, so threads may log and change the level at the same time.
 */
#include "server/ServerLog.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

namespace mq::server {

namespace {
std::atomic<int> minimum{static_cast<int>(LogLevel::Info)};
std::mutex mutex;
}  // namespace

void SetLogLevel(LogLevel level) { minimum = static_cast<int>(level); }

// Matches the exact lowercase names; on false, out keeps its old value.
bool ParseLogLevel(std::string_view text, LogLevel& out) {
  if (text == "debug") out = LogLevel::Debug;
  else if (text == "info") out = LogLevel::Info;
  else if (text == "warning") out = LogLevel::Warning;
  else if (text == "error") out = LogLevel::Error;
  else return false;
  return true;
}

void LogLine(LogLevel level, std::string_view text) {
  if (static_cast<int>(level) < minimum) return;
  // Indexed by the level's number, so the order must follow LogLevel.
  static const char* names[] = {"debug", "info", "warning", "error"};
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&t, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
  std::lock_guard lock(mutex);
  // The precision bounds the read, since a string_view need not end in a null byte.
  std::fprintf(stderr, "%s.%03dZ %s %.*s\n", stamp, static_cast<int>(ms), names[static_cast<int>(level)],
               static_cast<int>(text.size()), text.data());
}

}  // namespace mq::server
