/*
 * Reads, creates, deletes and queues batches through the indexing service. Creating goes through
 * SendBatch, which batch imports use as well and which reduces the reply with IdReply; the other
 * operations return the whole reply through SendIndented.
 */
#include "tvapi/batch.h"

#include "json/json.h"
#include "tvapi/batch_calls.h"

namespace tvapi {
namespace {

net::Params BatchParam(std::string_view batch_id) { return {{"batchId", std::string(batch_id)}}; }

}  // namespace

Outcome SendBatch(const Session& session, const std::string* batch_id, std::string body) {
  // The pointer itself makes the choice: null creates a batch, while a pointer to an empty string
  // still takes the PATCH branch.
  Call call = batch_id ? IndexingCall(session, "PATCH", kBatchPath, BatchParam(*batch_id))
                       : IndexingCall(session, "POST", kBatchesPath);
  call.body = std::move(body);
  const net::Response response = Send(session, call);
  return Conclude(response, IdReply(response.body));
}

Outcome GetBatches(const Session& session) { return SendIndented(session, IndexingCall(session, "GET", kBatchesPath)); }

Outcome BatchInfo(const Session& session, std::string_view batch_id) {
  return SendIndented(session, IndexingCall(session, "GET", kBatchPath, BatchParam(batch_id)));
}

Outcome CreateBatch(const Session& session, std::string_view name, std::string_view search_id) {
  std::string body = json::Set("", "name", json::Value::Text(name));
  // An empty search id leaves the member out of the body instead of sending an empty text.
  if (!search_id.empty()) body = json::Set(body, "searchId", json::Value::Text(search_id));
  return SendBatch(session, nullptr, std::move(body));
}

Outcome DeleteBatch(const Session& session, std::string_view batch_id) {
  return SendIndented(session, IndexingCall(session, "DELETE", kBatchPath, BatchParam(batch_id)));
}

Outcome SaveBatchToSearch(const Session& session, std::string_view batch_id) {
  // The batchId placeholder stands in the query part of this path but is supplied like the path
  // parameters elsewhere.
  return SendIndented(session, IndexingCall(session, "GET",
                                            "/document-groups/{documentGroupId}/queue-process-documents"
                                            "?exportTo=terravane&batchId={batchId}",
                                            BatchParam(batch_id)));
}

}  // namespace tvapi
