// Throughput of the document group administration over loopback HTTP against the fake service:
// land validations listed across 1 and 10 pages of 10 000 records (fetch, re-encode, indent and
// CSV), and autocomplete imports of 1 000 and 10 000 entries (one request per entry); equal rates
// at both sizes show the cost growing linearly.
#include <benchmark/benchmark.h>

#include <iostream>
#include <streambuf>
#include <string>

#include "cmd/csv.h"
#include "net/client.h"
#include "support/fake_service.h"
#include "tvapi/autocompletes.h"
#include "tvapi/landvalidations.h"
#include "tvapi/service.h"

namespace {

constexpr int kPages = 10;

// Discards what is written to it, so that the import's progress costs no terminal output.
class NullBuffer : public std::streambuf {
 protected:
  int overflow(int c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

// One page of records as the service might send them: members out of name order, so that
// re-encoding has to sort them.
std::string LandValidationPage(int page, int pages) {
  std::string body = "{\"total\":" + std::to_string(pages * tvapi::kLandValidationPageSize) + ",\"data\":[";
  for (int i = 0; i < tvapi::kLandValidationPageSize; ++i) {
    const int id = page * tvapi::kLandValidationPageSize + i;
    if (i > 0) body += ',';
    body += "{\"type\":{\"name\":\"Plat\",\"id\":3},\"id\":" + std::to_string(id) +
            ",\"json\":{\"page\":\"" + std::to_string(i % 500) + "\",\"addition\":\"Oak Hills " +
            std::to_string(id % 97) + "\",\"book\":\"B12\"},\"createdAt\":\"2024-03-01T10:00:00Z\"}";
  }
  return body + "]}";
}

// A session against the fake service on the program's own transport.
tvapi::Session SessionWith(const testsupport::FakeService& svc, net::Transport& transport) {
  return {.indexing = {svc.HttpBase() + "/indexing", "INDEXING_API_BASE"},
          .user_agent = "Terravane CLI (bench)",
          .token = "tok",
          .document_group_id = "g1",
          .transport = transport,
          .diagnostics = std::cerr};
}

void BM_LandValidationsList(benchmark::State& state) {
  testsupport::FakeService svc;
  const int page_count = static_cast<int>(state.range(0));
  std::vector<std::string> pages;
  for (int p = 1; p <= page_count; ++p) pages.push_back(LandValidationPage(p, page_count));
  svc.On("GET", "/indexing/document-groups/g1/land-validations/", [&pages](const testsupport::RecordedRequest& r) {
    const size_t at = r.query.find("page=");
    const int page = at == std::string::npos ? 1 : std::stoi(r.query.substr(at + 5));
    return testsupport::Answer::Json(pages[(page - 1) % pages.size()]);
  });
  net::CurlTransport transport;
  const tvapi::Session session = SessionWith(svc, transport);
  const bool csv = state.range(1) != 0;
  for (auto _ : state) {
    std::string doc = tvapi::ExportLandValidations(session, "all", "").text;
    if (csv) doc = cmd::CsvListing(doc, "landvalidations", {"id", "type.name", "json.addition"});
    benchmark::DoNotOptimize(doc);
    svc.ClearRequests();
  }
  state.SetItemsProcessed(state.iterations() * page_count * tvapi::kLandValidationPageSize);
  state.SetLabel(csv ? "records, csv" : "records, json");
}
BENCHMARK(BM_LandValidationsList)->ArgsProduct({{1, kPages}, {0, 1}})->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AutocompletesImport(benchmark::State& state) {
  testsupport::FakeService svc;
  svc.On("POST", "/indexing/document-groups/g1/auto-completes", testsupport::Answer::Json(R"({"id":2})"));
  svc.SetDefault(testsupport::Answer::Json(R"({"id":1})"));  // every update
  net::CurlTransport transport;
  const tvapi::Session session = SessionWith(svc, transport);
  const int entries = static_cast<int>(state.range(0));
  std::string file = "{\"autocompletes\":[";
  for (int i = 0; i < entries; ++i) {
    if (i > 0) file += ',';
    // Half updates, half adds, as a file moved between document groups may hold.
    if (i % 2 == 0) file += "{\"id\":" + std::to_string(i) + ",";
    else file += "{";
    file += "\"type\":\"city\",\"value\":\"Oak Grove " + std::to_string(i) + "\"}";
  }
  file += "]}";
  NullBuffer null;
  std::ostream progress(&null);
  for (auto _ : state) {
    benchmark::DoNotOptimize(tvapi::ImportAutoCompletes(session, file, progress));
    svc.ClearRequests();
  }
  state.SetItemsProcessed(state.iterations() * entries);
  state.SetLabel("entries");
}
BENCHMARK(BM_AutocompletesImport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
