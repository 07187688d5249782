#include "tvapi/batch_export.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"

namespace tvapi {

namespace {

Call ExportCall(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                std::string_view filter) {
  std::string path = std::string(kBatchPath) + "?include-documents=1";
  if (filter == "complete" || filter == "incomplete") {
    path += "&filter[completedFilter]=" + std::string(filter);
  }
  return IndexingCall("GET", std::move(path), token, document_group_id, {{"batchId", std::string(batch_id)}});
}

}  // namespace

Outcome ExportBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                    std::string_view filter) {
  const net::Response response = Send(ExportCall(token, document_group_id, batch_id, filter));
  return Conclude(response, json::Indent(response.body));
}

Outcome ExportBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                    std::string_view filter, const net::BodySink& sink) {
  return SendTo(ExportCall(token, document_group_id, batch_id, filter), sink);
}

}  // namespace tvapi
