#include "server/Metrics.h"

#include <chrono>
#include <sstream>

namespace mq::server {

namespace {
void Line(std::ostringstream& s, const std::string& name, const char* type, const char* help, double value) {
  s << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << value << '\n';
}
}  // namespace

std::string FormatMetrics(const std::string& p, const ServiceMetrics& m) {
  std::ostringstream s;
  s.precision(12);
  Line(s, p + "_connections", "gauge", "Connected clients.", double(m.connections.load()));
  Line(s, p + "_rooms", "gauge", "Open rooms or channels.", double(m.rooms.load()));
  Line(s, p + "_players", "gauge", "Players in rooms or subscribed users.", double(m.players.load()));
  Line(s, p + "_messages_in_total", "counter", "Messages received.", double(m.messagesIn.load()));
  Line(s, p + "_messages_out_total", "counter", "Messages sent.", double(m.messagesOut.load()));
  Line(s, p + "_bytes_in_total", "counter", "Bytes received.", double(m.bytesIn.load()));
  Line(s, p + "_bytes_out_total", "counter", "Bytes sent.", double(m.bytesOut.load()));
  Line(s, p + "_messages_in_per_second", "gauge", "Messages received in the last second.", m.messagesInPerSecond.load());
  Line(s, p + "_messages_out_per_second", "gauge", "Messages sent in the last second.", m.messagesOutPerSecond.load());
  Line(s, p + "_bytes_in_per_second", "gauge", "Bytes received in the last second.", m.bytesInPerSecond.load());
  Line(s, p + "_bytes_out_per_second", "gauge", "Bytes sent in the last second.", m.bytesOutPerSecond.load());
  Line(s, p + "_drops_total", "counter", "Malformed, oversized, unauthorised or over-rate input dropped.", double(m.drops.load()));
  Line(s, p + "_refusals_total", "counter", "Requests refused with an error.", double(m.refusals.load()));
  Line(s, p + "_kicks_total", "counter", "Clients disconnected for misbehaving.", double(m.kicks.load()));
  Line(s, p + "_timeouts_total", "counter", "Clients dropped after going silent.", double(m.timeouts.load()));
  return s.str();
}

void RateKeeper::Tick(ServiceMetrics& m) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch()).count();
  if (lastMs < 0) {
    lastMs = now;
    lastIn = m.messagesIn;
    lastOut = m.messagesOut;
    lastBytesIn = m.bytesIn;
    lastBytesOut = m.bytesOut;
    return;
  }
  if (now - lastMs < 1000) return;
  const double seconds = double(now - lastMs) / 1000.0;
  m.messagesInPerSecond = double(m.messagesIn - lastIn) / seconds;
  m.messagesOutPerSecond = double(m.messagesOut - lastOut) / seconds;
  m.bytesInPerSecond = double(m.bytesIn - lastBytesIn) / seconds;
  m.bytesOutPerSecond = double(m.bytesOut - lastBytesOut) / seconds;
  lastMs = now;
  lastIn = m.messagesIn;
  lastOut = m.messagesOut;
  lastBytesIn = m.bytesIn;
  lastBytesOut = m.bytesOut;
}

}  // namespace mq::server
