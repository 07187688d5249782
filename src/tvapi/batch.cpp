#include "tvapi/batch.h"

#include "json/json.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

constexpr char kBatches[] = "/document-groups/{documentGroupId}/batches";
constexpr char kBatch[] = "/document-groups/{documentGroupId}/batches/{batchId}";

net::Params BatchParam(std::string_view batch_id) { return {{"batchId", std::string(batch_id)}}; }

}  // namespace

std::string GetBatches(std::string_view token, std::string_view document_group_id) {
  return SendIndented(IndexingCall("GET", kBatches, token, document_group_id));
}

std::string BatchInfo(std::string_view token, std::string_view document_group_id, std::string_view batch_id) {
  return SendIndented(IndexingCall("GET", kBatch, token, document_group_id, BatchParam(batch_id)));
}

std::string CreateBatch(std::string_view token, std::string_view document_group_id, std::string_view name,
                        std::string_view search_id) {
  Call call = IndexingCall("POST", kBatches, token, document_group_id);
  std::string body = json::Set("", "name", json::Value::Text(name));
  if (!search_id.empty()) body = json::Set(body, "searchId", json::Value::Text(search_id));
  call.body = std::move(body);
  return IdReply(Send(call).body);
}

std::string DeleteBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id) {
  return SendIndented(IndexingCall("DELETE", kBatch, token, document_group_id, BatchParam(batch_id)));
}

std::string SaveBatchToSearch(std::string_view token, std::string_view document_group_id,
                              std::string_view batch_id) {
  return SendIndented(IndexingCall("GET",
                                   "/document-groups/{documentGroupId}/queue-process-documents"
                                   "?exportTo=terravane&batchId={batchId}",
                                   token, document_group_id, BatchParam(batch_id)));
}

}  // namespace tvapi
