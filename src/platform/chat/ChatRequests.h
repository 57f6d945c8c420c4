#pragma once
// The chat requests as the service reads them.
//
// Internal to the chat protocol and the server: this header brings in MessagePack.
#include <string>
#include <vector>

#include <msgpack.hpp>

#include "platform/chat/ChatProtocol.h"

namespace mq::chat {

// A request as the service reads it. The service never takes a sender from a request: it
// stamps the user id given at the greeting.
struct ChatRequest {
  int op = 0;
  int protocolVersion = 0;                    // greeting
  std::string appId, appVersion, userId;      // greeting
  std::string ticket;                         // greeting: the room service's, empty when none
  std::vector<std::string> channels;          // subscribe, unsubscribe
  std::string channel, message;               // publish
};

enum class RequestProblem {
  None,
  Malformed,         // wrong shape, a text over its limit or not UTF-8
  UnknownOperation,
  ProtocolMismatch,  // a greeting of another protocol version
};

// Reads one request; elements past the ones the operation uses are ignored.
RequestProblem DecodeChatRequest(const msgpack::object& message, ChatRequest& out, const ChatTextLimits& limits,
                                 std::string& why);

}  // namespace mq::chat
