#pragma once
// Values into and out of MessagePack objects, and bounded unpacking: the part of the value
// encoding (Wire.h) that works on msgpack-c's own types.
//
// Internal to the network layer, the server, the fuzz targets and the tests: game code uses
// Wire.h, which names no MessagePack type.
#include <cstddef>
#include <string>

#include <msgpack.hpp>

#include "platform/net/Wire.h"

namespace mq::net {

using Packer = msgpack::packer<msgpack::sbuffer>;

// Throws EncodeError as EncodeList does.
void EncodeValue(Packer& packer, const Value& value, const TypeRegistry& registry);

// Decodes one already-unpacked object. With a null registry, custom ext values stay RawExt
// (the server relays them without looking inside).
bool DecodeValue(const msgpack::object& object, Value& out, const TypeRegistry* registry,
                 std::string& error, const DecodeLimits& limits = {});

// Unpacks one MessagePack object from bytes with bounded sizes; false on malformed input,
// trailing bytes excepted (offset tells where the object ended).
bool UnpackBounded(const char* data, std::size_t size, std::size_t& offset, msgpack::object_handle& out,
                   std::string& error, const DecodeLimits& limits = {});

}  // namespace mq::net
