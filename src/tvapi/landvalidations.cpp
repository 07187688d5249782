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

// Builds the list document from the pages' answers in order: the first page's data makes the
// list, each later page's records are appended to it, as json::Appender appends them. While the
// list is an array it is handed on as it grows; a first value that is not an array is held, and
// the appender, which replaces or extends it as Set would, makes the document at the end.
class ListBuilder {
 public:
  explicit ListBuilder(const ListSink& sink) : sink_(sink) {}

  // Takes one page's answer; false when the sink wants no more.
  bool Take(std::string_view body) {
    json::Result records = json::Get(body, "data");
    if (first_) {
      first_ = false;
      std::string value = records.Exists() ? json::Reencode(records.Raw()) : "null";
      if (value.front() != '[') {
        held_.emplace("{\"landvalidations\":" + value + "}", "landvalidations");
        return true;
      }
      empty_ = value.size() == 2;
      value.pop_back();  // the closing bracket comes at the end
      return sink_("{\"landvalidations\":" + value);
    }
    if (!records.Exists() || records.kind() != json::Kind::kArray) return true;
    if (held_) {
      records.ForEach([this](std::string_view, const json::Result& record) {
        held_->Append(json::Value::Data(record.Raw()));
        return true;
      });
      return true;
    }
    // The page's records re-encoded one after the other, in room kept from page to page.
    piece_.clear();
    piece_.reserve(records.Raw().size() + 1);
    records.ForEach([this](std::string_view, const json::Result& record) {
      if (!empty_) piece_.push_back(',');
      empty_ = false;
      // What is not one valid value is encoded as Reencode encodes it.
      if (!json::AppendCanonical(record.Raw(), &piece_)) piece_ += json::Reencode(record.Raw());
      return true;
    });
    return piece_.empty() || sink_(piece_);
  }

  // Hands on the rest of the document.
  void Finish() { sink_(held_ ? held_->Finish() : std::string("]}")); }

 private:
  const ListSink& sink_;
  bool first_ = true;
  bool empty_ = true;                    // the array handed on holds no element yet
  std::optional<json::Appender> held_;  // the list while the first page's value is not an array
  std::string piece_;                   // a page's records as handed on
};

}  // namespace

Outcome StreamLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const ListSink& sink, const PageProgress& progress) {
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

  // Each page is asked for once the answer before it has been read whole; that answer's records
  // are taken into the list while the request for the next page travels.
  ListBuilder list(sink);
  net::Response last;  // the last page read after the first
  const std::string* untaken = &first;
  bool wanted = true;
  for (int64_t n = 2; wanted && n <= pages; ++n) {
    call.query = PageQuery(n, type, search);
    if (progress) progress(n, pages);
    std::future<net::Response> next = SendAlongside(session, call);
    wanted = list.Take(*untaken);
    last = next.get();
    note(n, last);
    untaken = &last.body;
  }
  if (wanted && list.Take(*untaken)) list.Finish();
  Outcome outcome = Conclude(response, "");
  outcome.problem = problem;
  return outcome;
}

Outcome ExportLandValidations(const Session& session, std::string_view type, std::string_view search,
                              const PageProgress& progress) {
  std::string document;
  Outcome outcome = StreamLandValidations(
      session, type, search,
      [&document](std::string_view piece) {
        document.append(piece);
        return true;
      },
      progress);
  outcome.text = json::Indent(document);
  return outcome;
}

}  // namespace tvapi
