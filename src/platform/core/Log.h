#pragma once
// Console logging. Everything the engine or the game logs goes through here, so tests can
// capture lines exactly (LogCapture) and the console shows them otherwise.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace mq {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  using Sink = std::function<void(LogLevel, const std::string&)>;
  static void Info(std::string_view text);
  static void Warning(std::string_view text);
  static void Error(std::string_view text);
  static void Write(LogLevel level, std::string_view text);
  // Replaces the console output; returns the previous sink. An empty sink restores the console.
  static Sink SetSink(Sink sink);
};

// Collects every line logged while it lives (and keeps them off the console).
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  struct Line {
    LogLevel level;
    std::string text;
  };
  const std::vector<Line>& Lines() const { return lines; }
  int Count(LogLevel level) const;
  bool Contains(std::string_view text) const;
  void Clear() { lines.clear(); }

 private:
  std::vector<Line> lines;
  Log::Sink previous;
};

}  // namespace mq
