/*
 * Implements the non-template half of the JSON code: the problem list and path stack that the
 * adapters share during one read, the float shortening, and the text conversion, where a parse
 * exception becomes a false result.
 */
#include "platform/prefs/Json.h"

namespace mq::json {

void ReadErrors::Add(std::string_view where, std::string_view problem) {
  std::string message(where.empty() ? std::string_view("(value)") : where);
  message += ": ";
  message += problem;
  messages.push_back(std::move(message));
}

std::string ReadErrors::Text() const {
  std::string text;
  for (const auto& m : messages) {
    if (!text.empty()) text += "; ";
    text += m;
  }
  return text;
}

void ReadErrors::Push(std::string_view name) { path.emplace_back(name); }

void ReadErrors::Pop() {
  if (!path.empty()) path.pop_back();
}

std::string ReadErrors::CurrentPath() const {
  std::string text;
  for (const auto& part : path) {
    // Index parts attach without a dot, so "Gears", "[2]" and "Ratio" join to "Gears[2].Ratio".
    if (!text.empty() && part.front() != '[') text += '.';
    text += part;
  }
  return text;
}

double ShortestFloat(float value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  double out = 0.0;
  std::from_chars(buffer, result.ptr, out);
  return out;
}

std::string Dump(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool Parse(std::string_view text, Json& out, std::string* error) {
  try {
    // The assignment happens only after parsing succeeded, so a throw leaves out unchanged.
    out = Json::parse(text.begin(), text.end());
    return true;
  } catch (const Json::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace mq::json
