/*
 * Fetches one batch together with its documents. Both ExportBatch overloads send the same request
 * from ExportCall and differ only in whether the answer is gathered and indented or streamed to a
 * sink.
 */
#include "tvapi/batch_export.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"

namespace tvapi {
namespace {

Call ExportCall(const Session& session, std::string_view batch_id, std::string_view filter) {
  std::string path = std::string(kBatchPath) + "?include-documents=1";
  // The match is exact, so "Complete" exports every document. It also means only these two words
  // reach the path text below.
  if (filter == "complete" || filter == "incomplete") {
    path += "&filter[completedFilter]=" + std::string(filter);
  }
  return IndexingCall(session, "GET", std::move(path), {{"batchId", std::string(batch_id)}});
}

}  // namespace

Outcome ExportBatch(const Session& session, std::string_view batch_id, std::string_view filter) {
  return SendIndented(session, ExportCall(session, batch_id, filter));
}

Outcome ExportBatch(const Session& session, std::string_view batch_id, std::string_view filter,
                    const net::BodySink& sink) {
  return SendTo(session, ExportCall(session, batch_id, filter), sink);
}

}  // namespace tvapi
