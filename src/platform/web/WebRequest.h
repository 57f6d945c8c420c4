#pragma once
// HTTP GET with a time-out that never blocks the frame loop.
//
// Each request runs on a helper thread; its outcome is handed over in Poll(), which the frame
// loop calls on the main thread, so completion callbacks and IsDone() only ever change there.
// The time-out covers the whole request (connecting, sending, waiting, reading): when it
// passes, the request is reported as timed out at once and its connection is shut.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mq::web {

enum class WebResult {
  InProgress,
  Success,          // a 2xx status
  ConnectionError,  // no connection, or it broke
  ProtocolError,    // the server answered with another status
  Timeout,
  InvalidUrl,
  TooLarge,         // the response body passed the limit
  Cancelled,
};
const char* ToString(WebResult result);

struct WebResponse {
  WebResult result = WebResult::InProgress;
  int status = 0;     // HTTP status when one was received
  std::string text;   // the body
  std::string error;  // what went wrong, for logs
  bool Ok() const { return result == WebResult::Success; }
};

struct WebRequestOptions {
  std::chrono::milliseconds timeout{10000};
  std::size_t maxResponseBytes = 64 * 1024;
};

// An address split into its parts: http or https, host, port, path with query.
struct ParsedUrl {
  std::string scheme, host, path;
  std::uint16_t port = 0;
};
bool ParseUrl(const std::string& url, ParsedUrl& out, std::string& error);

class WebClient;

// One request as the game sees it: poll IsDone() from a resumable sequence, or pass a callback.
class WebRequest {
 public:
  bool IsDone() const { return done; }
  const WebResponse& Response() const { return response; }
  const std::string& Url() const { return url; }
  // Gives up; the callback runs (with Cancelled) at the next Poll().
  void Cancel();

  struct Shared;  // what the helper thread and the main thread share

 private:
  friend class WebClient;
  std::string url;
  bool done = false;
  WebResponse response;
  std::function<void(const WebResponse&)> callback;
  std::shared_ptr<Shared> shared;
  std::chrono::steady_clock::time_point deadline;
  bool cancelRequested = false;
};

class WebClient {
 public:
  WebClient();
  // Shuts every request still running and waits for its thread; no callback runs after this.
  ~WebClient();
  WebClient(const WebClient&) = delete;
  WebClient& operator=(const WebClient&) = delete;

  using Callback = std::function<void(const WebResponse&)>;
  std::shared_ptr<WebRequest> Get(const std::string& url, WebRequestOptions options = {}, Callback done = {});
  // Hands over finished requests and declares overdue ones timed out; call once per frame.
  void Poll();
  std::size_t InFlight() const { return active.size(); }

 private:
  struct Worker;
  void Reap(bool wait);
  std::vector<std::shared_ptr<WebRequest>> active;
  std::vector<std::unique_ptr<Worker>> workers;
};

}  // namespace mq::web
