/*
 * Routes log lines to an installed sink or, without one, to the console streams. The level helpers
 * all go through Write, which holds the same lock as SetSink for the whole call, sink included.
 * LogCapture installs a sink that appends to its own vector and restores the earlier one when
 * destroyed, so nested captures must end in reverse order of creation.
 */
#include "platform/core/Log.h"

#include <cstdio>
#include <mutex>

namespace mq {
namespace {
Log::Sink& CurrentSink() {
  static Log::Sink sink;
  return sink;
}
// Lines may come from any thread (background measurements): one at a time, and the sink is not
// swapped under a writer. Recursive, for a sink that logs.
std::recursive_mutex& SinkLock() {
  static std::recursive_mutex lock;
  return lock;
}
}  // namespace

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
  std::lock_guard lock(SinkLock());
  if (auto& sink = CurrentSink()) {
    sink(level, std::string(text));
    return;
  }
  const char* prefix = level == LogLevel::Error ? "error: " : level == LogLevel::Warning ? "warning: " : "";
  std::FILE* out = level == LogLevel::Info ? stdout : stderr;
  // The view need not end in a null character, so its length is passed as the precision.
  std::fprintf(out, "%s%.*s\n", prefix, static_cast<int>(text.size()), text.data());
  std::fflush(out);
}

Log::Sink Log::SetSink(Sink sink) {
  std::lock_guard lock(SinkLock());
  Sink previous = std::move(CurrentSink());
  CurrentSink() = std::move(sink);
  return previous;
}

LogCapture::LogCapture() {
  // The sink holds this, so the capture must stay at one address.
  previous = Log::SetSink([this](LogLevel level, const std::string& text) { lines.push_back({level, text}); });
}

LogCapture::~LogCapture() { Log::SetSink(std::move(previous)); }

int LogCapture::Count(LogLevel level) const {
  int n = 0;
  for (const auto& line : lines) n += line.level == level;
  return n;
}

bool LogCapture::Contains(std::string_view text) const {
  for (const auto& line : lines)
    if (line.text.find(text) != std::string::npos) return true;
  return false;
}

}  // namespace mq
