/*
 * Keeps and prints the services' counters in the Prometheus text format. LatencyHistogram holds
 * separate bucket counts that become cumulative only when read, and RateKeeper turns the growing
 * counters into per-second rates. AddMetrics sums one set into another, FormatMetrics prints a
 * single set, and FormatThreadMetrics prints one sample per thread for each of its labelled
 * families. Values are loaded one at a time without a lock, so a printed page is not a snapshot of
 * a single instant.
 */
#include "server/Metrics.h"

#include <chrono>
#include <cmath>
#include <limits>
#include <ctime>
#include <sstream>

namespace mq::server {

namespace {
// Writes one metric with a single unlabelled sample. The name has to be identical in the HELP,
// TYPE and sample lines, since the format ties them together by it.
void Line(std::ostringstream& s, const std::string& name, const char* type, const char* help, double value) {
  s << "# HELP " << name << ' ' << help << "\n# TYPE " << name << ' ' << type << '\n' << name << ' ' << value << '\n';
}
}  // namespace

// The texts become the kind label of the dropped_total metric, so changing one starts a new series
// and breaks queries on the old. With no default case, compilers can warn when an enumerator is
// added without a name; kCount and unknown values give "other".
const char* DropKindName(DropKind k) {
  switch (k) {
    case DropKind::BadInput: return "bad_input";
    case DropKind::PeerFlood: return "peer_flood";
    case DropKind::AddressFlood: return "address_flood";
    case DropKind::EmptyDatagram: return "empty_datagram";
    case DropKind::HalfOpenRefused: return "half_open_refused";
    case DropKind::HalfOpenExpired: return "half_open_expired";
    case DropKind::SlowReceiver: return "slow_receiver";
    case DropKind::StreamBacklog: return "stream_backlog";
    case DropKind::JoinChurn: return "join_churn";
    case DropKind::kCount: break;
  }
  return "other";
}

// Same scheme for the kind label of kicked_total: a new enumerator needs its own case here, or it
// is printed as "other".
const char* KickKindName(KickKind k) {
  switch (k) {
    case KickKind::BadInput: return "bad_input";
    case KickKind::Flood: return "flood";
    case KickKind::SlowReceiver: return "slow_receiver";
    case KickKind::kCount: break;
  }
  return "other";
}

// Records n observations of the same duration. Bounds are inclusive, as the format's le label
// requires: with bounds 100 and 200, a value of 100 lands in the first bucket, 150 in the second
// and 201 in the extra one past the last bound. The search relies on ascending bounds.
void LatencyHistogram::Observe(double us, std::uint64_t n) {
  std::size_t i = 0;
  while (i < kBoundsUs.size() && us > kBoundsUs[i]) ++i;
  buckets[i] += n;
  double s = sumUs.load();
  // A failed exchange reloads s with the current sum, so the addition is redone on it and no
  // concurrent update is lost. If s was 10 but another thread has made it 15, adding 2
  // observations of 3 us fails once and then stores 21.
  while (!sumUs.compare_exchange_weak(s, s + us * double(n))) {
  }
}

// Running totals: buckets of 2, 0 and 3 come out as 2, 2 and 5. The last element is therefore the
// number of all observations counted by this pass.
std::array<std::uint64_t, LatencyHistogram::kBoundsUs.size() + 1> LatencyHistogram::Counts() const {
  std::array<std::uint64_t, kBoundsUs.size() + 1> out{};
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < buckets.size(); ++i) out[i] = total += buckets[i].load();
  return out;
}

// Returns the first bound whose cumulative count reaches the share q, an upper limit rather than
// an interpolated value. For 200 observations and q of 0.99 the target is 198, so cumulative
// counts of 150, 197 and 199 select the third bound. An empty histogram gives 0, and a quantile
// beyond the last bound gives infinity.
double LatencyHistogram::QuantileBoundUs(double q) const {
  const auto c = Counts();
  const std::uint64_t total = c.back();
  if (total == 0) return 0;
  for (std::size_t i = 0; i < kBoundsUs.size(); ++i)
    if (double(c[i]) >= q * double(total)) return kBoundsUs[i];
  return std::numeric_limits<double>::infinity();
}

// Adds the raw buckets, not the cumulative counts, which would count low values several times
// over. The sum is read after the buckets, so it may include observations they lack while the
// other histogram is in use.
void LatencyHistogram::Merge(const LatencyHistogram& other) {
  for (std::size_t i = 0; i < buckets.size(); ++i) buckets[i] += other.buckets[i].load();
  double s = sumUs.load();
  const double add = other.sumUs.load();
  while (!sumUs.compare_exchange_weak(s, s + add)) {
  }
}

// Adds m onto whatever t already holds, so a total must start from a zeroed t and take each
// thread's set once. A new field has to be added here too, or totals will leave it out.
void AddMetrics(ServiceMetrics& t, const ServiceMetrics& m) {
  t.connections += m.connections.load();
  t.rooms += m.rooms.load();
  t.players += m.players.load();
  t.messagesIn += m.messagesIn.load();
  t.messagesOut += m.messagesOut.load();
  t.bytesIn += m.bytesIn.load();
  t.bytesOut += m.bytesOut.load();
  t.datagramsIn += m.datagramsIn.load();
  t.datagramsOut += m.datagramsOut.load();
  t.drops += m.drops.load();
  t.kicks += m.kicks.load();
  t.timeouts += m.timeouts.load();
  t.refusals += m.refusals.load();
  for (std::size_t k = 0; k < t.dropsByKind.size(); ++k) t.dropsByKind[k] += m.dropsByKind[k].load();
  for (std::size_t k = 0; k < t.kicksByKind.size(); ++k) t.kicksByKind[k] += m.kicksByKind[k].load();
  t.halfOpen += m.halfOpen.load();
  t.slots += m.slots.load();
  t.queuedBytesOut += m.queuedBytesOut.load();
  t.randomJoinExamined += m.randomJoinExamined.load();
  t.randomJoinMoves += m.randomJoinMoves.load();
  t.randomJoinSeatsLost += m.randomJoinSeatsLost.load();
  t.turnLatency.Merge(m.turnLatency);
  // A load followed by a store is not one atomic step, so only one thread at a time may write to
  // t.
  auto add = [](std::atomic<double>& a, double v) { a = a.load() + v; };
  // Rates of different threads can be added because each is already per second: 40 and 60 messages
  // per second make 100.
  add(t.messagesInPerSecond, m.messagesInPerSecond.load());
  add(t.messagesOutPerSecond, m.messagesOutPerSecond.load());
  add(t.bytesInPerSecond, m.bytesInPerSecond.load());
  add(t.bytesOutPerSecond, m.bytesOutPerSecond.load());
  add(t.cpuSeconds, m.cpuSeconds.load());
}

// A thread's position in the vector becomes its label, so the order must stay the same between
// calls or the series would swap threads. The pointers are dereferenced unchecked and must not be
// null.
std::string FormatThreadMetrics(const std::string& p, const std::vector<const ServiceMetrics*>& threads,
                                std::uint64_t crossed) {
  std::ostringstream s;
  // The default of 6 significant digits would print 1234567 as 1.23457e+06 and hide small
  // increases; 12 digits keep whole numbers exact below a million million.
  s.precision(12);
  // Writes HELP and TYPE once and then the samples of all threads together, because the format
  // wants a metric's lines in one group. With no threads only the two header lines appear.
  auto family = [&](const std::string& name, const char* type, const char* help, auto value) {
    const std::string n = p + "_thread_" + name;
    s << "# HELP " << n << ' ' << help << "\n# TYPE " << n << ' ' << type << '\n';
    for (std::size_t i = 0; i < threads.size(); ++i) s << n << "{thread=\"" << i << "\"} " << value(*threads[i]) << '\n';
  };
  family("connections", "gauge", "Connected clients whose traffic arrives at this thread.",
         [](const ServiceMetrics& m) { return double(m.connections.load()); });
  family("rooms", "gauge", "Rooms held by this thread.", [](const ServiceMetrics& m) { return double(m.rooms.load()); });
  family("players", "gauge", "Players in the rooms of this thread.", [](const ServiceMetrics& m) { return double(m.players.load()); });
  family("messages_in_total", "counter", "Messages handled by this thread.",
         [](const ServiceMetrics& m) { return double(m.messagesIn.load()); });
  family("messages_out_total", "counter", "Messages sent by this thread.",
         [](const ServiceMetrics& m) { return double(m.messagesOut.load()); });
  family("bytes_in_total", "counter", "Bytes received on this thread's socket.",
         [](const ServiceMetrics& m) { return double(m.bytesIn.load()); });
  family("bytes_out_total", "counter", "Bytes sent from this thread's socket.",
         [](const ServiceMetrics& m) { return double(m.bytesOut.load()); });
  family("messages_in_per_second", "gauge", "Messages handled in the last second.",
         [](const ServiceMetrics& m) { return m.messagesInPerSecond.load(); });
  family("messages_out_per_second", "gauge", "Messages sent in the last second.",
         [](const ServiceMetrics& m) { return m.messagesOutPerSecond.load(); });
  family("drops_total", "counter", "Input dropped by this thread.", [](const ServiceMetrics& m) { return double(m.drops.load()); });
  family("kicks_total", "counter", "Clients disconnected by this thread.", [](const ServiceMetrics& m) { return double(m.kicks.load()); });
  family("connection_slots", "gauge", "Connection slots this thread walks on each turn.",
         [](const ServiceMetrics& m) { return double(m.slots.load()); });
  family("queued_bytes_out", "gauge", "Bytes this thread handed to the network, not yet delivered.",
         [](const ServiceMetrics& m) { return double(m.queuedBytesOut.load()); });
  // Changes only when RateKeeper::Tick refreshes it, so it moves in steps of a second or more.
  family("cpu_seconds_total", "counter", "CPU time of this thread.", [](const ServiceMetrics& m) { return m.cpuSeconds.load(); });
  family("turn_latency_p99_seconds", "gauge", "Upper bound of the 99th percentile of the time from reading a message to sending what it caused.",
         [](const ServiceMetrics& m) {
           const double us = m.turnLatency.QuantileBoundUs(0.99);
           // Prometheus convention is seconds as the base unit: 2500 us becomes 0.0025. An
           // infinite bound stays infinite.
           return us / 1e6;
         });
  // One value for all threads together, so it is written without a thread label and outside
  // family.
  const std::string n = p + "_cross_thread_items_total";
  s << "# HELP " << n << " Packets and hand-overs passed between the threads.\n# TYPE " << n << " counter\n" << n << ' '
    << crossed << '\n';
  return s.str();
}

// The prefix p keeps the metrics of different services apart when their texts are joined on one
// page.
std::string FormatMetrics(const std::string& p, const ServiceMetrics& m) {
  std::ostringstream s;
  s.precision(12);
  Line(s, p + "_connections", "gauge", "Connected clients.", double(m.connections.load()));
  Line(s, p + "_rooms", "gauge", "Open rooms or channels.", double(m.rooms.load()));
  Line(s, p + "_players", "gauge", "Players in rooms or subscribed users.", double(m.players.load()));
  // Metrics typed as counter must be fed by values that only rise, since Prometheus takes a fall
  // for a restart. Values that can go down, such as rooms, are typed gauge.
  Line(s, p + "_messages_in_total", "counter", "Messages received.", double(m.messagesIn.load()));
  Line(s, p + "_messages_out_total", "counter", "Messages sent.", double(m.messagesOut.load()));
  Line(s, p + "_bytes_in_total", "counter", "Bytes received.", double(m.bytesIn.load()));
  Line(s, p + "_bytes_out_total", "counter", "Bytes sent.", double(m.bytesOut.load()));
  Line(s, p + "_datagrams_in_total", "counter", "Datagrams received.", double(m.datagramsIn.load()));
  Line(s, p + "_datagrams_out_total", "counter", "Datagrams sent.", double(m.datagramsOut.load()));
  Line(s, p + "_messages_in_per_second", "gauge", "Messages received in the last second.", m.messagesInPerSecond.load());
  Line(s, p + "_messages_out_per_second", "gauge", "Messages sent in the last second.", m.messagesOutPerSecond.load());
  Line(s, p + "_bytes_in_per_second", "gauge", "Bytes received in the last second.", m.bytesInPerSecond.load());
  Line(s, p + "_bytes_out_per_second", "gauge", "Bytes sent in the last second.", m.bytesOutPerSecond.load());
  Line(s, p + "_drops_total", "counter", "Malformed, oversized, unauthorised or over-rate input dropped.", double(m.drops.load()));
  Line(s, p + "_refusals_total", "counter", "Requests refused with an error.", double(m.refusals.load()));
  Line(s, p + "_kicks_total", "counter", "Clients disconnected for misbehaving.", double(m.kicks.load()));
  Line(s, p + "_timeouts_total", "counter", "Clients dropped after going silent.", double(m.timeouts.load()));
  Line(s, p + "_connection_slots", "gauge", "Connection slots walked on each turn.", double(m.slots.load()));
  Line(s, p + "_half_open_connections", "gauge", "Connection slots given but not yet proven.", double(m.halfOpen.load()));
  Line(s, p + "_random_join_examined_total", "counter", "Rooms looked at by random joins.", double(m.randomJoinExamined.load()));
  Line(s, p + "_random_join_moves_total", "counter", "Random joins passed to the thread of the room found, with a seat held there.",
       double(m.randomJoinMoves.load()));
  Line(s, p + "_random_join_seats_lost_total", "counter",
       "Seats held for random joins that were not free on arrival (room gone or changed, hold ran out).",
       double(m.randomJoinSeatsLost.load()));
  Line(s, p + "_queued_bytes_out", "gauge", "Bytes handed to the network and not yet delivered.", double(m.queuedBytesOut.load()));
  // Named differently from drops_total above, because a metric name may be declared only once on a
  // page. The array index is cast back to the enum, so both must keep the same order.
  s << "# HELP " << p << "_dropped_total Input dropped, by kind.\n# TYPE " << p << "_dropped_total counter\n";
  for (std::size_t k = 0; k < m.dropsByKind.size(); ++k)
    s << p << "_dropped_total{kind=\"" << DropKindName(static_cast<DropKind>(k)) << "\"} " << m.dropsByKind[k].load() << '\n';
  s << "# HELP " << p << "_kicked_total Clients disconnected by the service, by cause.\n# TYPE " << p << "_kicked_total counter\n";
  for (std::size_t k = 0; k < m.kicksByKind.size(); ++k)
    s << p << "_kicked_total{kind=\"" << KickKindName(static_cast<KickKind>(k)) << "\"} " << m.kicksByKind[k].load() << '\n';
  const std::string h = p + "_turn_latency_seconds";
  s << "# HELP " << h << " Time from reading a message to sending what it caused.\n# TYPE " << h << " histogram\n";
  // Taken once, so the buckets, the +Inf bucket and _count below agree even while observations
  // arrive; the format requires the last two to be equal.
  const auto counts = m.turnLatency.Counts();
  for (std::size_t i = 0; i < LatencyHistogram::kBoundsUs.size(); ++i)
    s << h << "_bucket{le=\"" << LatencyHistogram::kBoundsUs[i] / 1e6 << "\"} " << counts[i] << '\n';
  s << h << "_bucket{le=\"+Inf\"} " << counts.back() << '\n';
  s << h << "_sum " << m.turnLatency.SumUs() / 1e6 << '\n' << h << "_count " << counts.back() << '\n';
  return s.str();
}

// Meant to be called often by the thread that m belongs to, because the CPU clock below measures
// the calling thread. The steady clock keeps changes of the system time out of the rates.
void RateKeeper::Tick(ServiceMetrics& m) {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch()).count();
  // A negative lastMs means there is no baseline yet. The first call only stores one, since a rate
  // needs two readings.
  if (lastMs < 0) {
    lastMs = now;
    lastIn = m.messagesIn;
    lastOut = m.messagesOut;
    lastBytesIn = m.bytesIn;
    lastBytesOut = m.bytesOut;
    return;
  }
  // Returns without moving the baseline, so short intervals add up until a full second has passed.
  if (now - lastMs < 1000) return;
  timespec cpu{};
  // The thread's total CPU time since it started, not a difference; if the clock call fails, the
  // previous value stays.
  if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0) m.cpuSeconds = double(cpu.tv_sec) + double(cpu.tv_nsec) / 1e9;
  const double seconds = double(now - lastMs) / 1000.0;
  // Divides by the time really elapsed, not by an assumed second: 500 messages over 1250 ms give
  // 400 per second.
  m.messagesInPerSecond = double(m.messagesIn - lastIn) / seconds;
  m.messagesOutPerSecond = double(m.messagesOut - lastOut) / seconds;
  m.bytesInPerSecond = double(m.bytesIn - lastBytesIn) / seconds;
  m.bytesOutPerSecond = double(m.bytesOut - lastBytesOut) / seconds;
  // The time and all four counts must move together, or the next rates would divide a difference
  // by the wrong interval.
  lastMs = now;
  lastIn = m.messagesIn;
  lastOut = m.messagesOut;
  lastBytesIn = m.bytesIn;
  lastBytesOut = m.bytesOut;
}

}  // namespace mq::server
