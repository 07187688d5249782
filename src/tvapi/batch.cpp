#include "tvapi/batch.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

net::Params BatchParam(std::string_view batch_id) { return {{"batchId", std::string(batch_id)}}; }

}  // namespace

std::string SendBatch(std::string_view token, std::string_view document_group_id, const std::string* batch_id,
                      std::string body) {
  Call call = batch_id ? IndexingCall("PATCH", kBatchPath, token, document_group_id, BatchParam(*batch_id))
                       : IndexingCall("POST", kBatchesPath, token, document_group_id);
  call.body = std::move(body);
  return IdReply(Send(call).body);
}

std::string GetBatches(std::string_view token, std::string_view document_group_id) {
  return SendIndented(IndexingCall("GET", kBatchesPath, token, document_group_id));
}

std::string BatchInfo(std::string_view token, std::string_view document_group_id, std::string_view batch_id) {
  return SendIndented(IndexingCall("GET", kBatchPath, token, document_group_id, BatchParam(batch_id)));
}

std::string CreateBatch(std::string_view token, std::string_view document_group_id, std::string_view name,
                        std::string_view search_id) {
  std::string body = json::Set("", "name", json::Value::Text(name));
  if (!search_id.empty()) body = json::Set(body, "searchId", json::Value::Text(search_id));
  return SendBatch(token, document_group_id, nullptr, std::move(body));
}

std::string DeleteBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id) {
  return SendIndented(IndexingCall("DELETE", kBatchPath, token, document_group_id, BatchParam(batch_id)));
}

std::string SaveBatchToSearch(std::string_view token, std::string_view document_group_id,
                              std::string_view batch_id) {
  return SendIndented(IndexingCall("GET",
                                   "/document-groups/{documentGroupId}/queue-process-documents"
                                   "?exportTo=terravane&batchId={batchId}",
                                   token, document_group_id, BatchParam(batch_id)));
}

}  // namespace tvapi
