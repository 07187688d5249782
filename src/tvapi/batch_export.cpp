#include "tvapi/batch_export.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"

namespace tvapi {

Outcome ExportBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                        std::string_view filter) {
  std::string path = std::string(kBatchPath) + "?include-documents=1";
  if (filter == "complete" || filter == "incomplete") {
    path += "&filter[completedFilter]=" + std::string(filter);
  }
  const net::Response response =
      Send(IndexingCall("GET", std::move(path), token, document_group_id, {{"batchId", std::string(batch_id)}}));
  return Conclude(response, json::Indent(response.body));
}

}  // namespace tvapi
