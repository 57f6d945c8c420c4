// HTTP GET with a time-out and the reachability query, against the real endpoint on loopback.
#include <gtest/gtest.h>

#include "WebTestSupport.h"
#include "platform/web/Reachability.h"
#include "server/ServerProcess.h"

using namespace webtest;
using mq::web::ReachabilityTarget;
using mq::web::WebClient;
using mq::web::WebRequestOptions;
using mq::web::WebResponse;
using mq::web::WebResult;

namespace {

// These tests check the web client against a real HTTP endpoint that runs inside the test process.
// The fixture starts the server with only HTTP on, on a free loopback port, and builds the base
// address from the port it got. A test issues a request, then pumps the client until the request
// is done, because outcomes and callbacks are delivered inside Poll() on the polling thread.
// Silent and closed ports stand in for hosts that hang or refuse. Address parsing is tested on its
// own, without a server.
class Web : public ::testing::Test {
 protected:
  void SetUp() override {
    mq::server::ServerOptions o;
    o.runRoom = o.runChat = false;
    // Port 0 lets the system pick a free port, so parallel runs don't collide. The real number is
    // known only after Start(), which is why base is built last.
    o.http.port = 0;
    o.http.latestVersion = "1.4.2";
    server = std::make_unique<mq::server::ServerProcess>(o);
    std::string error;
    ASSERT_TRUE(server->Start(error)) << error;
    base = "http://127.0.0.1:" + std::to_string(server->HttpPort());
  }
  // Blocks by pumping the client for up to PollUntil's default 10 s. The check inside doesn't
  // abort, so after a failed wait the caller still gets whatever response the request holds.
  WebResponse Fetch(const std::string& url, WebRequestOptions options = {}) {
    auto request = client.Get(url, options);
    EXPECT_TRUE(PollUntil(client, [&] { return request->IsDone(); })) << url;
    return request->Response();
  }

  // Members are destroyed in reverse order, so the client goes before the server it talks to.
  std::unique_ptr<mq::server::ServerProcess> server;
  std::string base;
  WebClient client;
};

}  // namespace

TEST_F(Web, GetAnswersTheLatestVersionThroughAMainThreadCallback) {
  int calls = 0;
  std::thread::id thread;
  WebResponse seen;
  auto request = client.Get(base + "/version", {}, [&](const WebResponse& r) {
    calls++;
    thread = std::this_thread::get_id();
    seen = r;
  });
  // Leaves the loopback request ample time to finish in the background. Without the pause, the two
  // checks below could pass merely because the answer hadn't arrived yet.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(request->IsDone()) << "the outcome changes hands only in Poll()";
  EXPECT_EQ(calls, 0);
  ASSERT_TRUE(PollUntil(client, [&] { return request->IsDone(); }));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(thread, std::this_thread::get_id());
  EXPECT_EQ(seen.result, WebResult::Success);
  EXPECT_EQ(seen.status, 200);
  EXPECT_EQ(seen.text, "1.4.2");
  EXPECT_EQ(request->Response().text, "1.4.2");
  // One more pump after completion, to show that a finished request isn't delivered twice.
  client.Poll();
  EXPECT_EQ(calls, 1) << "one callback per request";
  EXPECT_EQ(client.InFlight(), 0u);
}

TEST_F(Web, FailuresComeBackAsResultsNeverAsCrashes) {
  struct Case {
    const char* what;
    std::string url;
    WebResult result;
    int status;
  };
  // Status stays 0 where no HTTP answer came back, and only the 404 carries a real one. 70000 is
  // rejected while parsing, since a port must fit in 16 bits (65535 at most).
  const std::vector<Case> cases = {
      {"unknown path", base + "/nothing", WebResult::ProtocolError, 404},
      {"nothing listening", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/version", WebResult::ConnectionError, 0},
      {"not http", "ftp://127.0.0.1/version", WebResult::InvalidUrl, 0},
      {"no host", "http:///version", WebResult::InvalidUrl, 0},
      {"port out of range", "http://127.0.0.1:70000/version", WebResult::InvalidUrl, 0},
      {"not an address", "version please", WebResult::InvalidUrl, 0},
  };
  for (const Case& c : cases) {
    const WebResponse r = Fetch(c.url);
    EXPECT_EQ(r.result, c.result) << c.what << ": " << mq::web::ToString(r.result) << " " << r.error;
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_FALSE(r.Ok()) << c.what;
    EXPECT_FALSE(r.error.empty()) << c.what;
  }
  WebRequestOptions tiny;
  // The body "1.4.2" is 5 bytes long, so a cap of 3 must turn an otherwise good answer into
  // TooLarge.
  tiny.maxResponseBytes = 3;
  EXPECT_EQ(Fetch(base + "/version", tiny).result, WebResult::TooLarge);
}

TEST_F(Web, AListenerThatNeverAnswersTimesOut) {
  // The kernel accepts the connection, so connecting succeeds and it is the missing answer that
  // uses up the 300 ms.
  SilentListener silent;
  WebRequestOptions quick;
  quick.timeout = 300ms;
  int calls = 0;
  WebResult result = WebResult::InProgress;
  auto request = client.Get("http://127.0.0.1:" + std::to_string(silent.port) + "/version", quick,
                            [&](const WebResponse& r) {
                              calls++;
                              result = r.result;
                            });
  ASSERT_TRUE(PollUntil(client, [&] { return request->IsDone(); }));
  EXPECT_EQ(result, WebResult::Timeout);
  EXPECT_EQ(calls, 1);
  // The condition is always false, so this simply pumps for 100 ms to catch a late second
  // callback.
  PollUntil(client, [] { return false; }, 100ms);
  EXPECT_EQ(calls, 1);

  // The same server answers a later request at once: a time-out leaves nothing behind.
  EXPECT_EQ(Fetch(base + "/version").text, "1.4.2");
}

TEST_F(Web, CancelledAndAbandonedRequestsEndQuietly) {
  SilentListener silent;
  const std::string url = "http://127.0.0.1:" + std::to_string(silent.port) + "/version";
  auto cancelled = client.Get(url);
  cancelled->Cancel();
  // A single Poll() must be enough to finish a cancelled request; there is no waiting loop here.
  client.Poll();
  ASSERT_TRUE(cancelled->IsDone());
  EXPECT_EQ(cancelled->Response().result, WebResult::Cancelled);

  // A client destroyed with a request in flight runs no callback and does not wait the time-out out.
  int calls = 0;
  {
    // The counter lives outside this scope because the callback refers to it, and it must still be
    // valid while the client is being destroyed.
    WebClient shortLived;
    shortLived.Get(url, {}, [&](const WebResponse&) { calls++; });
    shortLived.Poll();
  }
  EXPECT_EQ(calls, 0);
}

// The good cases pin down the defaults: a missing port becomes 80 or 443 by scheme, the scheme is
// lowercased, and an empty path becomes "/". A query stays part of the path, so "?x=1" straight
// after the host gives "/?x=1".
TEST(WebUrl, PartsOfAnAddress) {
  struct Case {
    std::string url;
    bool ok;
    std::string scheme, host, path;
    std::uint16_t port;
  };
  const std::vector<Case> cases = {
      {"http://127.0.0.1:8080/version", true, "http", "127.0.0.1", "/version", 8080},
      {"https://versions.example.org", true, "https", "versions.example.org", "/", 443},
      {"HTTP://localhost?x=1", true, "http", "localhost", "/?x=1", 80},
      {"http://host:0/", false, "", "", "", 0},
      {"http://ho st/", false, "", "", "", 0},
      {"file:///etc/passwd", false, "", "", "", 0},
      {"", false, "", "", "", 0},
  };
  for (const Case& c : cases) {
    mq::web::ParsedUrl u;
    std::string error;
    EXPECT_EQ(mq::web::ParseUrl(c.url, u, error), c.ok) << c.url;
    // For a rejected address only the error text is checked; the parsed parts are not part of the
    // contract tested here.
    if (!c.ok) {
      EXPECT_FALSE(error.empty()) << c.url;
      continue;
    }
    EXPECT_EQ(u.scheme, c.scheme) << c.url;
    EXPECT_EQ(u.host, c.host) << c.url;
    EXPECT_EQ(u.path, c.path) << c.url;
    EXPECT_EQ(u.port, c.port) << c.url;
  }
}

TEST_F(Web, ReachableWhenAConfiguredServerAnswers) {
  using mq::web::Reachability;
  const std::uint16_t endpoint = server->HttpPort();
  SilentListener silent;
  struct Case {
    const char* what;
    std::vector<ReachabilityTarget> targets;
    bool reachable;
  };
  // One answering target is enough, even after one that doesn't answer, and an empty list counts
  // as unreachable. An accepted connection suffices, which is why the silent listener passes.
  const std::vector<Case> cases = {
      {"the version endpoint on loopback", {{"127.0.0.1", endpoint}}, true},
      {"a loopback host by name", {{"localhost", endpoint}}, true},
      {"a refused connection", {{"127.0.0.1", ClosedPort()}}, false},
      {"a listener that never speaks still accepts", {{"127.0.0.1", silent.port}}, true},
      {"a documentation-only address", {{"192.0.2.1", 80}}, false},
      {"one of several", {{"192.0.2.1", 80}, {"127.0.0.1", endpoint}}, true},
      {"nothing configured", {}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(Reachability::Probe(c.targets, 300ms), c.reachable) << c.what;

  // The game's face: the answer changes only in Poll(), on this thread.
  mq::web::ReachabilityOptions options;
  options.probeTimeout = 300ms;
  options.refreshInterval = 0ms;
  Reachability reachability({{"127.0.0.1", endpoint}}, options);
  std::vector<bool> changes;
  reachability.onChanged = [&](bool r) { changes.push_back(r); };
  EXPECT_EQ(reachability.Status(), mq::web::ReachabilityStatus::Unknown);
  reachability.Refresh();
  // The 5 s limit keeps a probe that doesn't finish from hanging the run; the checks after the
  // loop then report it.
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (reachability.Probing() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(2ms);
    reachability.Poll();
  }
  EXPECT_TRUE(reachability.IsReachable());
  // Going from Unknown to reachable must be announced exactly once.
  EXPECT_EQ(changes, std::vector<bool>{true});
}
