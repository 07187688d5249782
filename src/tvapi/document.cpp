/*
 * Fetches a document, its assets and its versions, and finds related documents. The requests for
 * these are built by DocumentCall, which appends a sub-path and further parameters to the
 * document's path. GetRelatedDocumentIds chains three steps: it reads the related instruments out
 * of the wrapper made by GetJsonFromDocumentId, searches for them, and then asks for the ids
 * belonging to that search.
 */
#include "tvapi/document.h"

#include <vector>

#include "json/json.h"
#include "tvapi/search.h"

namespace tvapi {
namespace {

constexpr const char* kDocumentPath = "/document-groups/{documentGroupId}/documents/{docId}";

Call DocumentCall(const Session& session, std::string_view doc_id, std::string_view below = "",
                  net::Params more_params = {}) {
  net::Params params{{"docId", std::string(doc_id)}};
  // The extra parameters fill placeholders in `below`, such as assetId, so the two arguments must
  // be given together.
  for (auto& p : more_params) params.push_back(std::move(p));
  return IndexingCall(session, "GET", std::string(kDocumentPath) + std::string(below), std::move(params));
}

Call AssetCall(const Session& session, std::string_view doc_id, std::string_view asset_id) {
  return DocumentCall(session, doc_id, "/assets/{assetId}", {{"assetId", std::string(asset_id)}});
}

// The document's content as the wrapper carries it: decoded and encoded anew. A string stands
// alone here, so it is written as any single text is rather than with the escapes of containers.
json::Value ContentValue(const json::Result& content) {
  if (content.Exists() && content.kind() == json::Kind::kString) return json::Value::Text(content.String());
  return json::Value::Data(content.Raw());
}

}  // namespace

Outcome GetJsonFromDocumentId(const Session& session, std::string_view doc_id) {
  const net::Response response = Send(session, DocumentCall(session, doc_id));
  // The id is the one asked for, not one read from the reply, and the wrapper is built even when
  // the request failed. Callers must therefore look at the outcome, not at whether the text is
  // empty.
  std::string wrapper = json::Set("", "id", json::Value::Text(doc_id));
  wrapper = json::Set(wrapper, "json", ContentValue(json::Get(response.body, "json")));
  return Conclude(response, json::Indent(wrapper));
}

Outcome GetAssetsFromDocumentId(const Session& session, std::string_view doc_id) {
  return SendIndented(session, DocumentCall(session, doc_id, "/assets"));
}

Outcome GetAssetFromDocumentId(const Session& session, std::string_view doc_id, std::string_view asset_id) {
  const net::Response response = Send(session, AssetCall(session, doc_id, asset_id));
  // The body goes through without indentation because an asset need not be JSON.
  return Conclude(response, response.body);
}

Outcome GetAssetFromDocumentId(const Session& session, std::string_view doc_id, std::string_view asset_id,
                               const net::BodySink& sink) {
  return SendTo(session, AssetCall(session, doc_id, asset_id), sink);
}

Outcome GetVersionsFromDocumentId(const Session& session, std::string_view doc_id) {
  return SendIndented(session, DocumentCall(session, doc_id, "/versions"));
}

Outcome GetRelatedDocumentIds(const Session& session, std::string_view doc_id, std::ostream& search_report) {
  const Outcome document = GetJsonFromDocumentId(session, doc_id);
  std::vector<RelatedInstrument> instruments;
  // The path starts with "json" because the text is the wrapper, not the bare document. With
  // "related":[] the count is 0 and the walk is skipped.
  if (json::Get(document.text, "json.related.#").Int() > 0) {
    json::Get(document.text, "json.related").ForEach([&](std::string_view, const json::Result& element) {
      instruments.push_back({element.Get("instrumentNumber").String(), element.Get("instrumentType").String()});
      return true;
    });
  }
  if (instruments.empty()) {
    // Copying the fetch's outcome keeps its status and problem, so a failed fetch can still be
    // told from a document without related instruments. The text must be cleared, or callers would
    // take the wrapper for a list of ids.
    Outcome none = document;
    none.text.clear();
    return none;
  }
  // As everywhere, a step that fails leaves its result empty and the next one goes on with it.
  return GetDocumentIdsFromSearchId(session, SearchByInstruments(session, instruments, search_report).text);
}

}  // namespace tvapi
