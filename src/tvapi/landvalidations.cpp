#include "tvapi/landvalidations.h"

#include <cmath>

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

  json::Result data = json::Get(first, "data");
  json::Appender list("{\"landvalidations\":" + (data.Exists() ? json::Reencode(data.Raw()) : "null") + "}",
                      "landvalidations");
  for (int64_t n = 2; n <= pages; ++n) {
    call.query = PageQuery(n, type, search);
    if (progress) progress(n, pages);
    const net::Response page_response = Send(session, call);
    note(n, page_response);
    json::Result records = json::Get(page_response.body, "data");
    if (!records.Exists() || records.kind() != json::Kind::kArray) continue;
    records.ForEach([&list](std::string_view, const json::Result& record) {
      list.Append(json::Value::Data(record.Raw()));
      return true;
    });
  }
  Outcome outcome = Conclude(response, json::Indent(list.Finish()));
  outcome.problem = problem;
  return outcome;
}

}  // namespace tvapi
