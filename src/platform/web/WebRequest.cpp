/*
 * Runs HTTP GET requests on one helper thread each and delivers their outcomes on the thread that
 * calls Poll. Get queues the request and starts RunGet, which leaves its response in the Shared
 * block under the mutex; Poll copies nothing else from the helper and runs the callbacks. Poll
 * also enforces cancellation and the overall deadline, so a request can be reported as over while
 * its thread is still winding down. Such threads stay in the worker list until Reap joins them or
 * the destructor lets them go.
 */
#include "platform/web/WebRequest.h"

#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <regex>
#include <thread>

namespace mq::web {

const char* ToString(WebResult result) {
  switch (result) {
    case WebResult::InProgress: return "in progress";
    case WebResult::Success: return "success";
    case WebResult::ConnectionError: return "connection error";
    case WebResult::ProtocolError: return "protocol error";
    case WebResult::Timeout: return "timed out";
    case WebResult::InvalidUrl: return "invalid address";
    case WebResult::TooLarge: return "response too large";
    case WebResult::Cancelled: return "cancelled";
  }
  return "unknown";
}

// Accepts only scheme, host, optional port and optional path or query; user names, fragments and
// bracketed IPv6 hosts do not match. On failure error is set, and out may already be partly filled
// when the port is the cause.
bool ParseUrl(const std::string& url, ParsedUrl& out, std::string& error) {
  static const std::regex pattern(R"(^(https?)://([A-Za-z0-9.\-]+)(?::([0-9]{1,5}))?([/?][^#\s]*)?$)",
                                  std::regex::icase);
  std::smatch m;
  if (url.size() > 2048 || !std::regex_match(url, m, pattern)) {
    error = "not an http or https address: '" + url.substr(0, 200) + "'";
    return false;
  }
  out.scheme = m[1].str();
  std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(), [](unsigned char c) { return std::tolower(c); });
  out.host = m[2].str();
  int port = out.scheme == "https" ? 443 : 80;
  // The pattern allows at most five digits, so the number is 99999 at most and cannot overflow
  // before the range check.
  if (m[3].matched) port = std::stoi(m[3].str());
  if (port < 1 || port > 65535) {
    error = "port out of range in '" + url + "'";
    return false;
  }
  out.port = static_cast<std::uint16_t>(port);
  out.path = m[4].matched ? m[4].str() : "/";
  // A query straight after the host still needs a root path: "?x=1" becomes "/?x=1".
  if (out.path.front() == '?') out.path = "/" + out.path;
  return true;
}

// Jointly owned by the request, its worker and the helper thread, so it lasts until the last of
// them lets go. The mutex guards all fields except the atomic threadDone.
struct WebRequest::Shared {
  std::mutex mutex;
  bool finished = false;       // response holds the outcome
  bool stopRequested = false;
  httplib::Client* client = nullptr;  // while a request runs
  WebResponse response;
  std::atomic<bool> threadDone{false};

  // Calling stop under the mutex keeps the client alive meanwhile, because RunGet must take the
  // same mutex to clear the pointer before its client is destroyed.
  void Stop() {
    std::lock_guard<std::mutex> lock(mutex);
    stopRequested = true;
    if (client) client->stop();
  }
};

struct WebClient::Worker {
  std::thread thread;
  std::shared_ptr<WebRequest::Shared> shared;
};

void WebRequest::Cancel() { cancelRequested = true; }

WebClient::WebClient() = default;

namespace {

// Runs on the helper thread; touches nothing but its own shared state.
void RunGet(std::shared_ptr<WebRequest::Shared> shared, ParsedUrl url, WebRequestOptions options) {
  const auto started = std::chrono::steady_clock::now();
  WebResponse r;
  {
    httplib::Client client(url.scheme + "://" + url.host + ":" + std::to_string(url.port));
    // The client applies these limits to separate steps, so together they can exceed the time-out;
    // the deadline checked in Poll is what bounds the whole request.
    client.set_connection_timeout(options.timeout);
    client.set_read_timeout(options.timeout);
    client.set_write_timeout(options.timeout);
    client.set_keep_alive(false);
    client.set_follow_location(false);
    bool stopped = false;
    {
      std::lock_guard<std::mutex> lock(shared->mutex);
      // Checking the flag and publishing the client under one lock leaves no gap: a Stop either
      // comes first and prevents the connection, or finds the client and shuts it.
      stopped = shared->stopRequested;
      if (!stopped) shared->client = &client;
    }
    if (stopped) {
      r.result = WebResult::Cancelled;
    } else {
      std::string body;
      bool tooLarge = false;
      auto res = client.Get(url.path, httplib::Headers{{"Accept", "text/plain, */*"}},
                            [&](const char* data, std::size_t length) {
                              // The limit is checked before appending, so body never exceeds it.
                              // With a limit of 65536, 65000 bytes held and 1000 arriving make
                              // 66000, and the transfer is aborted; exactly 65536 still passes.
                              if (body.size() + length > options.maxResponseBytes) {
                                tooLarge = true;
                                return false;
                              }
                              body.append(data, length);
                              return true;
                            });
      {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->client = nullptr;
      }
      // Tested before res because refusing a chunk also makes the client report a failure, which
      // would otherwise pass for a connection error.
      if (tooLarge) {
        r.result = WebResult::TooLarge;
        r.error = "response larger than " + std::to_string(options.maxResponseBytes) + " bytes";
      } else if (!res) {
        const bool late = std::chrono::steady_clock::now() - started >= options.timeout;
        r.result = late ? WebResult::Timeout : WebResult::ConnectionError;
        r.error = httplib::to_string(res.error());
      } else {
        r.status = res->status;
        r.text = std::move(body);
        // Redirects are not followed, so a 301 ends here as a ProtocolError, with its status and
        // body kept.
        if (res->status >= 200 && res->status < 300) {
          r.result = WebResult::Success;
        } else {
          r.result = WebResult::ProtocolError;
          r.error = "HTTP status " + std::to_string(res->status);
        }
      }
    }
  }
  {
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->response = std::move(r);
    shared->finished = true;
  }
  // Set as the thread's last step, after the lock is released, so that a join after seeing it
  // returns almost at once.
  shared->threadDone = true;
}

}  // namespace

std::shared_ptr<WebRequest> WebClient::Get(const std::string& url, WebRequestOptions options, Callback done) {
  auto request = std::make_shared<WebRequest>();
  request->url = url;
  request->callback = std::move(done);
  request->shared = std::make_shared<WebRequest::Shared>();
  request->deadline = std::chrono::steady_clock::now() + options.timeout;
  active.push_back(request);

  ParsedUrl parsed;
  std::string error;
  if (!ParseUrl(url, parsed, error)) {
    // Reported from Poll() like every other outcome.
    request->shared->response.result = WebResult::InvalidUrl;
    request->shared->response.error = error;
    // No lock is needed because no helper thread exists for this request, and without a worker
    // there is nothing to join.
    request->shared->finished = true;
    request->shared->threadDone = true;
    return request;
  }
  auto worker = std::make_unique<Worker>();
  worker->shared = request->shared;
  worker->thread = std::thread(RunGet, request->shared, std::move(parsed), options);
  workers.push_back(std::move(worker));
  return request;
}

void WebClient::Poll() {
  const auto now = std::chrono::steady_clock::now();
  std::vector<std::shared_ptr<WebRequest>> completed;
  for (auto it = active.begin(); it != active.end();) {
    WebRequest& r = **it;
    bool decided = false;
    {
      std::lock_guard<std::mutex> lock(r.shared->mutex);
      // A finished response is taken first, so it wins over a cancellation or a deadline that
      // passed since the last call.
      if (r.shared->finished) {
        r.response = std::move(r.shared->response);
        decided = true;
      }
    }
    if (!decided && (r.cancelRequested || now >= r.deadline)) {
      // The helper may still write its own outcome to the shared block later; nobody reads it, as
      // the request leaves the active list here.
      r.shared->Stop();
      r.response = WebResponse{};
      r.response.result = r.cancelRequested ? WebResult::Cancelled : WebResult::Timeout;
      r.response.error = r.cancelRequested ? "cancelled" : "no complete answer within the time-out";
      decided = true;
    }
    if (decided) {
      r.done = true;
      completed.push_back(*it);
      it = active.erase(it);
    } else {
      ++it;
    }
  }
  // Callbacks last: they may start new requests.
  for (auto& r : completed)
    if (r->callback) {
      // Moving the callback out of the request frees whatever it captured once it has run, even if
      // the caller keeps the request.
      auto callback = std::move(r->callback);
      callback(r->response);
    }
  Reap(false);
}

// Without wait, joins only threads that have flagged their end, so the frame loop is not held up
// by a slow connection.
void WebClient::Reap(bool wait) {
  for (auto it = workers.begin(); it != workers.end();) {
    if (wait || (*it)->shared->threadDone) {
      (*it)->thread.join();
      it = workers.erase(it);
    } else {
      ++it;
    }
  }
}

WebClient::~WebClient() {
  // All requests are stopped before any waiting, so they wind down in parallel and share the
  // single 200 ms allowance.
  for (auto& w : workers) w->shared->Stop();
  // A request still connecting cannot be interrupted; give it a moment, then let its thread run
  // out on its own (it owns everything it touches).
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until &&
         std::any_of(workers.begin(), workers.end(), [](const auto& w) { return !w->shared->threadDone; }))
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  for (auto& w : workers) {
    if (w->shared->threadDone) w->thread.join();
    else w->thread.detach();
  }
}

}  // namespace mq::web
