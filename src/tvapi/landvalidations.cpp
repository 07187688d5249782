#include "tvapi/landvalidations.h"

#include <cmath>
#include <future>
#include <optional>
#include <system_error>

#include "json/json.h"

namespace tvapi {

namespace {

// The query of page n, its parameters in order of name.
net::Query PageQuery(int64_t n, std::string_view type, std::string_view search) {
  net::Params params = {{"compact", "1"}, {"page", std::to_string(n)}};
  if (!search.empty()) params.emplace_back("search", std::string(search));
  params.emplace_back("size", std::to_string(kLandValidationPageSize));
  if (type != "all") params.emplace_back("type", std::string(type));
  return net::Query::ByName(std::move(params));
}

// Sends the call on a thread of its own, so that the caller can work meanwhile; on the calling
// thread when no thread can be started.
std::future<net::Response> SendAlongside(const Session& session, Call call) {
  auto send = [&session, call = std::move(call)] { return Send(session, call); };
  try {
    return std::async(std::launch::async, send);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, send);
  }
}

}  // namespace

Outcome ExportLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const PageProgress& progress) {
  Call call = IndexingCall(session, "GET", "/document-groups/{documentGroupId}/land-validations/");
  call.query = PageQuery(1, type, search);

  if (progress) progress(1, 0);
  const net::Response response = Send(session, call);
  const std::string& first = response.body;
  const int64_t total = json::Get(first, "total").Int();
  const int64_t pages = total > 0 ? static_cast<int64_t>(std::ceil(static_cast<double>(total) /
                                                                    kLandValidationPageSize))
                                  : 1;
  // Which pages did not come, each with its reason.
  std::string problem;
  const auto note = [&problem, pages](int64_t n, const net::Response& page_response) {
    const std::string why = Conclude(page_response, "").problem;
    if (why.empty()) return;
    if (!problem.empty()) problem += "; ";
    problem += "page " + std::to_string(n) + " of " + std::to_string(pages) + ": " + why;
  };
  note(1, response);

  // What a page's answer adds to the list: the first page's records make it, each later page's
  // records are appended.
  std::optional<json::Appender> list;
  const auto take = [&list](const std::string& body) {
    json::Result records = json::Get(body, "data");
    if (!list) {
      list.emplace("{\"landvalidations\":" + (records.Exists() ? json::Reencode(records.Raw()) : "null") + "}",
                   "landvalidations");
      return;
    }
    if (!records.Exists() || records.kind() != json::Kind::kArray) return;
    records.ForEach([&list](std::string_view, const json::Result& record) {
      list->Append(json::Value::Data(record.Raw()));
      return true;
    });
  };
  // Each page is asked for once the answer before it has been read whole; that answer's records
  // are taken into the list while the request for the next page travels.
  net::Response last;  // the last page read after the first
  const std::string* untaken = &first;
  for (int64_t n = 2; n <= pages; ++n) {
    call.query = PageQuery(n, type, search);
    if (progress) progress(n, pages);
    std::future<net::Response> next = SendAlongside(session, call);
    take(*untaken);
    last = next.get();
    note(n, last);
    untaken = &last.body;
  }
  take(*untaken);
  Outcome outcome = Conclude(response, json::Indent(list->Finish()));
  outcome.problem = problem;
  return outcome;
}

}  // namespace tvapi
