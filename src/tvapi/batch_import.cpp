#include "tvapi/batch_import.h"

#include "json/json.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

constexpr const char* kBatches = "/document-groups/{documentGroupId}/batches";
constexpr const char* kBatch = "/document-groups/{documentGroupId}/batches/{batchId}";

// Sends body to the batches collection (POST) or to one batch (PATCH, when batch_id is given).
std::string SendBatch(std::string_view token, std::string_view document_group_id, const std::string* batch_id,
                      std::string body) {
  Call call = batch_id ? IndexingCall("PATCH", kBatch, token, document_group_id, {{"batchId", *batch_id}})
                       : IndexingCall("POST", kBatches, token, document_group_id);
  call.body = std::move(body);
  return IdReply(Send(call).body);
}

}  // namespace

std::string CreateBatchWithUrl(std::string_view token, std::string_view document_group_id, std::string_view url) {
  std::string body = json::Set("", "name", json::Value::Text("CLI BatchFile"));
  body = json::Set(body, "fileUrl", json::Value::Text(url));
  return SendBatch(token, document_group_id, nullptr, std::move(body));
}

std::string PatchBatchWithUrl(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                              std::string_view url) {
  std::string id(batch_id);
  return SendBatch(token, document_group_id, &id, json::Set("", "fileUrl", json::Value::Text(url)));
}

std::string CreateBatchWithFile(std::string_view token, std::string_view document_group_id,
                                std::string_view file_text) {
  return SendBatch(token, document_group_id, nullptr, std::string(file_text));
}

std::string PatchBatchWithFile(std::string_view token, std::string_view document_group_id,
                               std::string_view batch_id, std::string_view file_text) {
  std::string id(batch_id);
  return SendBatch(token, document_group_id, &id, std::string(file_text));
}

std::string SaveDocumentToBatch(std::string_view token, std::string_view document_group_id,
                                std::string_view batch_id, std::string_view document_text) {
  Call call = IndexingCall("POST", "/document-groups/{documentGroupId}/batches/{batchId}/documents", token,
                           document_group_id, {{"batchId", std::string(batch_id)}});
  call.body = std::string(document_text);
  std::string body = Send(call).body;
  json::Result id = json::Get(body, "id");
  return id.Exists() ? id.String() : body;
}

}  // namespace tvapi
