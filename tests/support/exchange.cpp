/*
 * Finds the scripted answer to each request and keeps the request for the test to inspect. A fixed
 * answer is wrapped in a responder, so one map serves both forms of On, and Record falls back to
 * the default answer when no route matches. One mutex guards the routes, the default and the
 * recorded requests; readers get copies.
 */
#include "support/exchange.h"

#include <cctype>

namespace testsupport {
namespace {

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because std::tolower is undefined for negative char values.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

RecordedRequest RecordedRequest::Of(std::string method, std::string target) {
  RecordedRequest request;
  request.method = std::move(method);
  const size_t mark = target.find('?');
  request.path = target.substr(0, mark);
  request.query = mark == std::string::npos ? "" : target.substr(mark + 1);
  // Moved last, since the path and query are cut from it: "/a?b=1" gives "/a" and "b=1".
  request.target = std::move(target);
  return request;
}

bool RecordedRequest::HasHeader(std::string_view name) const { return HeaderCount(name) > 0; }

// An absent header and an empty one both give ""; HasHeader tells them apart.
std::string RecordedRequest::Header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (EqualsIgnoreCase(key, name)) return value;
  }
  return "";
}

size_t RecordedRequest::HeaderCount(std::string_view name) const {
  size_t count = 0;
  for (const auto& header : headers) count += EqualsIgnoreCase(header.first, name) ? 1 : 0;
  return count;
}

Answer Answer::Json(std::string body, int status) {
  Answer answer;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

Answer Answer::Text(std::string body, std::string content_type, int status) {
  Answer answer = Json(std::move(body), status);
  answer.content_type = std::move(content_type);
  return answer;
}

Answer Answer::Redirect(int status, std::string location) {
  Answer answer = Text("", "", status);
  answer.headers.emplace_back("Location", std::move(location));
  return answer;
}

Answer Answer::Drop() {
  Answer answer;
  answer.drop = true;
  return answer;
}

void Script::On(const std::string& method, const std::string& target, Answer answer) {
  On(method, target, [answer](const RecordedRequest&) { return answer; });
}

void Script::On(const std::string& method, const std::string& target, Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  routes_[{method, target}] = std::move(responder);
}

void Script::SetDefault(Answer answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  default_answer_ = std::move(answer);
}

Answer Script::Record(RecordedRequest request) {
  Responder responder;
  Answer answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto route = routes_.find({request.method, request.target});
    // For "/a?x=1" the route "/a?x=1" is tried first, then "/a".
    if (route == routes_.end()) route = routes_.find({request.method, request.path});
    if (route != routes_.end()) {
      // Copied, so it stays valid if On replaces the route after the lock is released.
      responder = route->second;
    } else {
      answer = default_answer_;
    }
    // Compared before the request is stored, so it cannot match itself; a port of -1 never counts
    // as reused. After ClearRequests, the next request on a kept connection is not marked as
    // reused.
    for (const RecordedRequest& earlier : requests_) {
      request.reused |= request.remote_port >= 0 && earlier.remote_port == request.remote_port &&
                        earlier.https == request.https;
    }
    requests_.push_back(request);
  }
  // Runs without the lock, so a responder may wait or call this script's methods without a
  // deadlock. Responders can therefore overlap and must guard their own shared state.
  return responder ? responder(request) : answer;
}

std::vector<RecordedRequest> Script::Requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::vector<RecordedRequest> Script::RequestsTo(const std::string& path) const {
  std::vector<RecordedRequest> found;
  // Requests() returns a copy that lives as long as the loop, so moving out of it leaves the
  // stored requests intact.
  for (RecordedRequest& request : Requests()) {
    if (request.path == path) found.push_back(std::move(request));
  }
  return found;
}

void Script::ClearRequests() {
  std::lock_guard<std::mutex> lock(mutex_);
  requests_.clear();
}

}  // namespace testsupport
