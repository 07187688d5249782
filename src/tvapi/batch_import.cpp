/*
 * Fills batches from a URL or from file text, and adds single documents. The four batch functions
 * differ only in the body they build and in whether they pass SendBatch an id, which decides
 * between creating and patching.
 */
#include "tvapi/batch_import.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"

namespace tvapi {

Outcome CreateBatchWithUrl(const Session& session, std::string_view url) {
  std::string body = json::Set("", "name", json::Value::Text("CLI BatchFile"));
  body = json::Set(body, "fileUrl", json::Value::Text(url));
  return SendBatch(session, nullptr, std::move(body));
}

Outcome PatchBatchWithUrl(const Session& session, std::string_view batch_id, std::string_view url) {
  // SendBatch takes a pointer to a std::string, so the view is copied into a local that outlives
  // the call.
  std::string id(batch_id);
  return SendBatch(session, &id, json::Set("", "fileUrl", json::Value::Text(url)));
}

Outcome CreateBatchWithFile(const Session& session, std::string_view file_text) {
  // The text is not parsed here, so malformed JSON is sent as it is.
  return SendBatch(session, nullptr, std::string(file_text));
}

Outcome PatchBatchWithFile(const Session& session, std::string_view batch_id, std::string_view file_text) {
  std::string id(batch_id);
  return SendBatch(session, &id, std::string(file_text));
}

Outcome SaveDocumentToBatch(const Session& session, std::string_view batch_id, std::string_view document_text) {
  Call call = IndexingCall(session, "POST", std::string(kBatchPath) + "/documents", {{"batchId", std::string(batch_id)}});
  call.body = std::string(document_text);
  const net::Response response = Send(session, call);
  // The id is looked up whatever the status, so an error reply without one becomes the outcome's
  // text.
  json::Result id = json::Get(response.body, "id");
  return Conclude(response, id.Exists() ? id.String() : response.body);
}

}  // namespace tvapi
