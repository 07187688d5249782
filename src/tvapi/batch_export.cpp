#include "tvapi/batch_export.h"

#include "tvapi/batch_calls.h"
#include "tvapi/service.h"

namespace tvapi {

std::string ExportBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                        std::string_view filter) {
  std::string path = std::string(kBatchPath) + "?include-documents=1";
  if (filter == "complete" || filter == "incomplete") {
    path += "&filter[completedFilter]=" + std::string(filter);
  }
  return SendIndented(IndexingCall("GET", std::move(path), token, document_group_id,
                                   {{"batchId", std::string(batch_id)}}));
}

}  // namespace tvapi
