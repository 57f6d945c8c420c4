// The latest-version endpoint: what it answers, what it refuses, and that it stays up.
#include <gtest/gtest.h>

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "WebTestSupport.h"
#include "server/HttpEndpoint.h"
#include "server/ServerProcess.h"

using namespace webtest;
using mq::server::HttpConfig;
using mq::server::HttpEndpoint;

namespace {

// Starts an endpoint and hands over ownership, so the destructor ends it when the test's scope
// closes. The check is EXPECT because ASSERT would need a void function; after a failed start the
// test is marked failed but still gets the endpoint back.
std::unique_ptr<HttpEndpoint> Started(HttpConfig config, std::function<std::string()> metrics = {}) {
  // Port 0 lets the system pick a free port, which the tests read back through Port(). The config
  // is a copy, so the caller's stays unchanged.
  config.port = 0;
  auto e = std::make_unique<HttpEndpoint>(config, std::move(metrics));
  std::string error;
  EXPECT_TRUE(e->Start(error)) << error;
  return e;
}

}  // namespace

TEST(VersionEndpoint, AnswersGetOnlyWithThePlainVersionText) {
  HttpConfig config;
  config.latestVersion = "2.10.0";
  auto endpoint = Started(config, [] { return std::string("mirquenta_chat_rooms 3\n"); });
  httplib::Client c("127.0.0.1", endpoint->Port());
  c.set_connection_timeout(2s);
  c.set_read_timeout(2s);

  auto get = c.Get("/version");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 200);
  EXPECT_EQ(get->body, "2.10.0");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test and
  // a charset suffix is accepted.
  EXPECT_EQ(get->get_header_value("Content-Type").rfind("text/plain", 0), 0u);

  auto metrics = c.Get("/metrics");
  ASSERT_TRUE(metrics);
  EXPECT_EQ(metrics->body, "mirquenta_chat_rooms 3\n");
  EXPECT_NE(metrics->get_header_value("Content-Type").find("version=0.0.4"), std::string::npos);

  EXPECT_EQ(c.Get("/")->status, 404);
  // The lambdas hold the client by reference and send nothing until the loop calls them.
  const std::vector<std::function<httplib::Result()>> others = {
      [&] { return c.Post("/version", "x", "text/plain"); }, [&] { return c.Put("/version", "x", "text/plain"); },
      [&] { return c.Delete("/version"); }, [&] { return c.Patch("/version", "x", "text/plain"); },
      [&] { return c.Options("/version"); }};
  for (const auto& call : others) {
    auto res = call();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 405);
    EXPECT_EQ(res->get_header_value("Allow"), "GET");
  }
}

TEST(VersionEndpoint, OversizedAndSilentClientsDoNotStopIt) {
  HttpConfig config;
  config.latestVersion = "1.0.0";
  // Short, so that five silent sockets on two threads give way well inside the 15 seconds the last
  // client waits.
  config.readTimeoutMs = 300;
  config.threads = 2;
  // Two threads and one queue place account for three of the five sockets opened below, which
  // leaves two over.
  config.maxQueuedConnections = 1;  // so the flood below also takes the accepting thread's path
  auto endpoint = Started(config);
  httplib::Client c("127.0.0.1", endpoint->Port());
  c.set_connection_timeout(2s);
  c.set_read_timeout(2s);

  auto big = c.Post("/version", std::string(4096, 'b'), "text/plain");
  // An empty result means the connection failed without a response. That passes here and in the
  // next two checks too; only a 200 would mean the oversized input was accepted.
  if (big) {
    EXPECT_NE(big->status, 200) << "a request body over the limit";
  }
  auto longUri = c.Get("/version?" + std::string(9000, 'q'));
  if (longUri) {
    EXPECT_NE(longUri->status, 200) << "a request line over the limit";
  }
  auto hugeHeader = c.Get("/version", httplib::Headers{{"X-Filler", std::string(9000, 'h')}});
  if (hugeHeader) {
    EXPECT_NE(hugeHeader->status, 200) << "a header over the limit";
  }

  // More silent connections than the endpoint has threads and queue: each is cut off after the
  // idle time-out and the next real request is answered.
  const int n = 5;
  int sockets[n];
  for (int i = 0; i < n; ++i) {
    sockets[i] = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(endpoint->Port());
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(sockets[i], reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  }
  // A separate client with a longer read timeout, since its request may have to wait for the
  // silent sockets to be dropped first.
  httplib::Client patient("127.0.0.1", endpoint->Port());
  patient.set_read_timeout(15s);
  auto after = patient.Get("/version");
  ASSERT_TRUE(after);
  EXPECT_EQ(after->body, "1.0.0");
  // Closed only after the answer has come, so the endpoint cannot owe its recovery to the clients
  // hanging up.
  for (int i = 0; i < n; ++i) close(sockets[i]);
}

TEST(VersionEndpoint, ConnectionsTricklingTheirRequestDoNotStopIt) {
  HttpConfig config;
  config.latestVersion = "1.0.0";
  auto endpoint = Started(config);
  // From addresses of their own (all of 127.0.0.0/8 loops back): twice as many connections as
  // the endpoint has threads, each sending one header byte at a time, never finishing.
  struct Trickler {
    int fd = -1;
    // Set at the first failed send and never cleared; the sending loop then skips this connection.
    bool cut = false;
  };
  std::vector<Trickler> tricklers;
  for (int i = 0; i < 2 * config.threads; ++i) {
    Trickler t;
    t.fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    // The tests' HTTP client does not bind an address, so it does not share one with these
    // connections. The source port stays 0 and is picked by the system.
    from.sin_addr.s_addr = htonl(0x7F000005 + i % 2);  // 127.0.0.5 and 127.0.0.6
    ASSERT_EQ(bind(t.fd, reinterpret_cast<sockaddr*>(&from), sizeof from), 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(endpoint->Port());
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(connect(t.fd, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
    tricklers.push_back(t);
  }
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    const std::string request = "GET /version HTTP/1.1\r\nHost: x\r\nX-Slow: ";
    for (std::size_t i = 0; !stop; ++i) {
      for (auto& t : tricklers) {
        // The fixed text is 40 bytes, so it lasts about four seconds at one byte per 100 ms. After
        // that each 'a' lengthens the X-Slow value, and the blank line that would end the headers
        // never comes.
        const char c = i < request.size() ? request[i] : 'a';
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE
        // and end the test process. A send just after the close can still succeed, so the cut may
        // be noticed a round or more late.
        if (!t.cut && send(t.fd, &c, 1, MSG_NOSIGNAL) != 1) t.cut = true;
      }
      std::this_thread::sleep_for(100ms);
    }
  });
  std::this_thread::sleep_for(300ms);  // every trickler holds a connection by now
  httplib::Client c("127.0.0.1", endpoint->Port());
  c.set_connection_timeout(5s);
  c.set_read_timeout(10s);
  for (int i = 0; i < 3; ++i) {
    auto answer = c.Get("/version");
    ASSERT_TRUE(answer) << "request " << i;
    EXPECT_EQ(answer->body, "1.0.0");
  }
  // The tricklers are cut off at the request deadline, however long they go on.
  const auto end = std::chrono::steady_clock::now() + 20s;
  // Must finish before stop is set, because a cut is noticed only while the thread keeps sending.
  // The 20 seconds are an upper bound; the loop leaves early once all are cut.
  while (std::chrono::steady_clock::now() < end &&
         !std::all_of(tricklers.begin(), tricklers.end(), [](const Trickler& t) { return t.cut; }))
    std::this_thread::sleep_for(50ms);
  stop = true;
  // Joined before the sockets are closed, as the thread still uses their descriptors.
  trickle.join();
  for (auto& t : tricklers) {
    EXPECT_TRUE(t.cut);
    close(t.fd);
  }
}

TEST(VersionEndpoint, StartsAndStopsCleanlyAnyNumberOfTimes) {
  HttpConfig config;
  for (int i = 0; i < 20; ++i) {
    auto endpoint = Started(config);
    // Odd rounds stop and then destroy, so destruction after an explicit Stop is covered as well;
    // even rounds rely on the destructor alone.
    if (i % 2) endpoint->Stop();  // explicit stop right after the start, or the destructor's
  }
  HttpConfig bad;
  // Two numbers instead of three: Start must return false and name the expected form in its error.
  bad.latestVersion = "1.2";
  HttpEndpoint refused(bad, {});
  std::string error;
  EXPECT_FALSE(refused.Start(error));
  EXPECT_NE(error.find("major.minor.patch"), std::string::npos) << error;
}

TEST(VersionEndpoint, VersionTextIsThreeNumbers) {
  // The last entry has nine digits in its first number and passes; the ten-digit one in the list
  // below is refused.
  for (const char* good : {"0.0.0", "1.2.3", "10.20.30", "123456789.0.1"}) EXPECT_TRUE(mq::server::IsVersionText(good)) << good;
  for (const char* bad : {"", "1.2", "1.2.3.4", "1.2.x", " 1.2.3", "1.2.3\n", "-1.2.3", "1..3", "1234567890.0.0"})
    EXPECT_FALSE(mq::server::IsVersionText(bad)) << bad;
}

TEST(VersionEndpoint, TheServerProcessServesItsMetrics) {
  mq::server::ServerOptions o;
  // With the room service off, the metrics text must hold no room names at all, which the last
  // check relies on.
  o.runRoom = false;
  o.chat.port = 0;
  o.http.port = 0;
  o.shutdownGraceMs = 100;
  mq::server::ServerProcess server(o);
  std::string error;
  ASSERT_TRUE(server.Start(error)) << error;
  httplib::Client c("127.0.0.1", server.HttpPort());
  auto res = c.Get("/metrics");
  ASSERT_TRUE(res);
  // No chat client connects in this test, so the gauge has to be listed even without connections.
  EXPECT_NE(res->body.find("# TYPE mirquenta_chat_connections gauge"), std::string::npos) << res->body;
  EXPECT_EQ(res->body.find("mirquenta_room_"), std::string::npos) << "no room service runs here";
}
