/*
 * Lets a test play several chat users from one loop. A test builds a User on the server's port,
 * calls Connect, then hands it to PumpUntil, which services each user in turn until a condition
 * holds or time runs out. The client reports back through the listener callbacks, which store what
 * happened in plain fields that the conditions and checks read. Tickets and server options share
 * one secret, so a user is admitted without further setup.
 */
#pragma once
// A real server process on loopback ports and chat users that record what they see.

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/chat/ChatClient.h"
#include "netproxy/UdpProxy.h"
#include "server/ChatTicket.h"
#include "server/ServerProcess.h"

namespace chattest {

using namespace std::chrono_literals;

// The chat service of ChatOnlyOptions takes tickets made with this key, as a room service would.
inline const std::string kTestChatSecret = "chat test secret, 32 bytes long!";

// The expiry is an absolute time, now plus seconds, so a negative value mints a ticket that has
// already run out.
inline std::string TicketFor(const std::string& userId, const std::string& appId = "mirquenta", int seconds = 60) {
  return mq::server::MintChatTicket(kTestChatSecret, appId, userId, mq::server::ChatTicketNow() + seconds);
}

// Port 0 lets the system pick a free port, so test runs don't collide. The caller has to ask the
// running server for the real one.
inline mq::server::ServerOptions ChatOnlyOptions() {
  mq::server::ServerOptions o;
  o.runRoom = false;
  o.runHttp = false;
  o.chat.bindHost = "127.0.0.1";
  o.chat.port = 0;
  o.chat.secret = kTestChatSecret;
  o.shutdownGraceMs = 300;
  return o;
}

struct Entry {
  std::string channel, sender, message;
  bool operator==(const Entry&) const = default;
};

// Records every callback; optionally destroys its own client when told it is disconnected.
struct User : mq::chat::ChatListener {
  // The address in settings is always replaced, and the connect timeout is capped at 2000 ms, well
  // inside PumpUntil's default of 5000. The client is created in the body, once the other fields
  // it may report into are initialised.
  explicit User(std::uint16_t port, std::string userId, mq::chat::ChatClientSettings settings = {})
      : id(std::move(userId)) {
    settings.address = {"127.0.0.1", port};
    settings.connectTimeoutMs = std::min(settings.connectTimeoutMs, 2000);
    client = std::make_unique<mq::chat::ChatClient>(*this, settings);
  }
  bool Connect(const std::string& appVersion = "0.1.0", const std::string& appId = "mirquenta") {
    return client->Connect(appId, appVersion, mq::chat::AuthenticationValues{id, ticket.empty() ? TicketFor(id, appId) : ticket});
  }
  // The client is null once OnDisconnected has dropped it, and the pump loops keep calling this
  // for the remaining time.
  void Service() {
    if (client) client->Service();
  }

  void OnConnected() override {
    connected++;
    threads.push_back(std::this_thread::get_id());
    if (!channelOnConnect.empty()) client->Subscribe({channelOnConnect});
  }
  void OnDisconnected(mq::chat::ChatDisconnectCause cause) override {
    disconnected++;
    lastCause = cause;
    threads.push_back(std::this_thread::get_id());
    // Must stay the last step: the client is destroyed inside its own callback, so what the test
    // needs is recorded first and nothing touches the client afterwards.
    if (dropClientOnDisconnect) client.reset();
  }
  void OnGetMessages(const std::string& channel, const std::vector<std::string>& senders,
                     const std::vector<std::string>& messages) override {
    // Keeps the size of each delivery, so one batch of three can be told from three single
    // messages, which received alone would not show.
    batches.push_back(messages.size());
    threads.push_back(std::this_thread::get_id());
    for (std::size_t i = 0; i < senders.size() && i < messages.size(); ++i) received.push_back({channel, senders[i], messages[i]});
  }
  void OnSubscribed(const std::vector<std::string>& channels, const std::vector<bool>& results) override {
    // Counts every answer, also one in which all channels were refused. Only granted channels
    // reach subscribed.
    subscribeAnswers++;
    for (std::size_t i = 0; i < channels.size(); ++i)
      if (results[i]) subscribed.push_back(channels[i]);
  }
  void OnChatStateChange(mq::chat::ChatState s) override { states.push_back(s); }
  void DebugReturn(mq::chat::ChatDebugLevel level, const std::string& message) override {
    if (level == mq::chat::ChatDebugLevel::Error) errors.push_back(message);
  }
  // Connects, disconnects and message batches count through threads, state changes through states.
  // Subscription answers and debug text are not included.
  std::size_t Callbacks() const { return threads.size() + states.size(); }

  std::string id;
  std::string ticket;  // a ticket of the test's own; by default one for id
  std::unique_ptr<mq::chat::ChatClient> client;
  std::string channelOnConnect;
  bool dropClientOnDisconnect = false;
  int connected = 0, disconnected = 0, subscribeAnswers = 0;
  mq::chat::ChatDisconnectCause lastCause = mq::chat::ChatDisconnectCause::None;
  std::vector<Entry> received;
  std::vector<std::size_t> batches;
  std::vector<std::string> subscribed, errors;
  std::vector<mq::chat::ChatState> states;
  std::vector<std::thread::id> threads;
};

inline bool PumpUntil(const std::vector<User*>& users, const std::function<bool()>& done,
                      std::chrono::milliseconds timeout = 5000ms) {
  // The condition is tested after each round of servicing and once more at the end, so something
  // that arrives in the last round still counts.
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end) {
    for (User* u : users) u->Service();
    if (done()) return true;
    std::this_thread::sleep_for(2ms);
  }
  return done();
}

inline void PumpFor(const std::vector<User*>& users, std::chrono::milliseconds time) {
  PumpUntil(users, [] { return false; }, time);
}

}  // namespace chattest
