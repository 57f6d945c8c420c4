// The value encoding: packed value lists (call parameters, stream items), single messages of a
// packet, and the region directory's text form. Whatever decodes must encode again and decode
// to the same bytes.
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzInput.h"
#include "platform/net/Message.h"
#include "platform/net/RegionDirectory.h"
#include "platform/net/Wire.h"

using namespace mq::net;

namespace {

// A small type registered only for this target, so the custom-type path of the list codec is run
// as well as the built-in values.
struct Pair {
  float a = 0, b = 0;
};

// The registry is built on first use and kept for later inputs, so "pair" is registered once per
// process. Its decoder must refuse lengths other than 8 before reading, because the second float
// is taken from offset 4 and needs bytes 4 to 7.
const TypeRegistry& Registry() {
  static TypeRegistry registry = [] {
    TypeRegistry r;
    r.Register<Pair>(
        5, "pair",
        [](const Pair& p) {
          Bytes out;
          PutF32BE(out, p.a);
          PutF32BE(out, p.b);
          return out;
        },
        [](std::span<const std::uint8_t> b) {
          if (b.size() != 8) throw std::runtime_error("a pair holds 8 bytes");
          return Pair{GetF32BE(b.data()), GetF32BE(b.data() + 4)};
        });
    return r;
  }();
  return registry;
}

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// A refused list must come with an error text. For an accepted one the first re-encoding is the
// reference, not the input, because msgpack can spell one value in several ways: the integer 1
// fits in one byte but may also arrive as five.
void Values(std::span<const std::uint8_t> bytes) {
  mq::net::ValueList values;
  std::string error;
  if (!DecodeList(bytes, values, &Registry(), error)) {
    Check(!error.empty());
    return;
  }
  const Bytes once = EncodeList(values, Registry());
  mq::net::ValueList again;
  Check(DecodeList(once, again, &Registry(), error));
  Check(EncodeList(again, Registry()) == once);
}

// Walks the messages lying back to back in one packet; UnpackBounded moves offset past the one it
// has read.
void Packet(std::span<const std::uint8_t> bytes) {
  std::size_t offset = 0;
  while (offset < bytes.size()) {
    msgpack::object_handle handle;
    std::string error;
    const std::size_t before = offset;
    if (!UnpackBounded(reinterpret_cast<const char*>(bytes.data()), bytes.size(), offset, handle, error)) return;
    // A success that consumed nothing would make this loop spin forever on the same bytes.
    Check(offset > before);
    Value v;
    // The offset already stands behind this message, so one with an undecodable value is skipped
    // and the next is still tried.
    if (!DecodeValue(handle.get(), v, nullptr, error)) continue;
    Fields f(handle.get());
    std::int64_t op;
    f.Int(0, op);
    // The text is dropped; the call is here to run Describe on decoded input.
    v.Describe();
    MessageWriter w;
    EncodeValue(w.P(), v, Registry());
    msgpack::object_handle back;
    std::size_t o2 = 0;
    Check(UnpackBounded(w.Data(), w.Size(), o2, back, error) && o2 == w.Size());
    Value v2;
    Check(DecodeValue(back.get(), v2, nullptr, error));
    MessageWriter w2;
    EncodeValue(w2.P(), v2, Registry());
    // Bytes are compared instead of values, since a NaN is unequal to itself even when its
    // encoding is identical.
    Check(w2.Size() == w.Size() && std::memcmp(w2.Data(), w.Data(), w.Size()) == 0);
  }
}

// The same text is tried as a whole directory and then as a single address, so input that fails
// the first parser can still exercise the second.
void Directory(std::span<const std::uint8_t> bytes) {
  const std::string text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  RegionDirectory d;
  std::string error;
  if (RegionDirectory::Parse(text, d, error)) {
    for (const auto& [region, address] : d.Entries()) {
      ServerAddress back;
      Check(ParseServerAddress(ToString(address), back, error));
      Check(back == address);
      Check(d.Find(region).has_value());
    }
  }
  ServerAddress a;
  if (ParseServerAddress(text, a, error)) {
    ServerAddress back;
    Check(ParseServerAddress(ToString(a), back, error) && back == a);
  }
  IsValidUtf8(text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mqfuzz::Input in(data, size);
  // The first byte picks the target and the rest is its input: 7 % 3 = 1 runs Packet.
  const std::uint8_t mode = in.Byte();
  const auto rest = in.Take(size);
  switch (mode % 3) {
    case 0: Values(rest); break;
    case 1: Packet(rest); break;
    default: Directory(rest); break;
  }
  return 0;
}
