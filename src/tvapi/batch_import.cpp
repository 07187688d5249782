#include "tvapi/batch_import.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"
#include "tvapi/service.h"

namespace tvapi {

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
  Call call = IndexingCall("POST", std::string(kBatchPath) + "/documents", token,
                           document_group_id, {{"batchId", std::string(batch_id)}});
  call.body = std::string(document_text);
  std::string body = Send(call).body;
  json::Result id = json::Get(body, "id");
  return id.Exists() ? id.String() : body;
}

}  // namespace tvapi
