#include "tvapi/document.h"

#include "json/json.h"
#include "tvapi/search.h"
#include "tvapi/service.h"

namespace tvapi {
namespace {

constexpr const char* kDocumentPath = "/document-groups/{documentGroupId}/documents/{docId}";

Call DocumentCall(std::string_view token, std::string_view document_group_id, std::string_view doc_id,
                  std::string_view below = "", net::Params more_params = {}) {
  net::Params params{{"docId", std::string(doc_id)}};
  for (auto& p : more_params) params.push_back(std::move(p));
  return IndexingCall("GET", std::string(kDocumentPath) + std::string(below), token, document_group_id,
                      std::move(params));
}

Call AssetCall(std::string_view token, std::string_view document_group_id, std::string_view doc_id,
               std::string_view asset_id) {
  return DocumentCall(token, document_group_id, doc_id, "/assets/{assetId}", {{"assetId", std::string(asset_id)}});
}

// The document's content as the wrapper carries it: decoded and encoded anew. A string stands
// alone here, so it is written as any single text is rather than with the escapes of containers.
json::Value ContentValue(const json::Result& content) {
  if (content.Exists() && content.kind() == json::Kind::kString) return json::Value::Text(content.String());
  return json::Value::Data(content.Raw());
}

}  // namespace

std::string GetJsonFromDocumentId(std::string_view token, std::string_view document_group_id,
                                  std::string_view doc_id) {
  std::string body = Send(DocumentCall(token, document_group_id, doc_id)).body;
  std::string wrapper = json::Set("", "id", json::Value::Text(doc_id));
  wrapper = json::Set(wrapper, "json", ContentValue(json::Get(body, "json")));
  return json::Indent(wrapper);
}

std::string GetAssetsFromDocumentId(std::string_view token, std::string_view document_group_id,
                                    std::string_view doc_id) {
  return SendIndented(DocumentCall(token, document_group_id, doc_id, "/assets"));
}

std::string GetAssetFromDocumentId(std::string_view token, std::string_view document_group_id,
                                   std::string_view doc_id, std::string_view asset_id) {
  return Send(AssetCall(token, document_group_id, doc_id, asset_id)).body;
}

Outcome GetAssetFromDocumentId(std::string_view token, std::string_view document_group_id, std::string_view doc_id,
                               std::string_view asset_id, const net::BodySink& sink) {
  return SendTo(AssetCall(token, document_group_id, doc_id, asset_id), sink);
}

std::string GetVersionsFromDocumentId(std::string_view token, std::string_view document_group_id,
                                      std::string_view doc_id) {
  return SendIndented(DocumentCall(token, document_group_id, doc_id, "/versions"));
}

std::vector<std::string> GetRelatedDocumentIds(std::string_view token, std::string_view document_group_id,
                                               std::string_view doc_id) {
  std::string wrapper = GetJsonFromDocumentId(token, document_group_id, doc_id);
  std::vector<RelatedInstrument> instruments;
  if (json::Get(wrapper, "json.related.#").Int() > 0) {
    json::Get(wrapper, "json.related").ForEach([&](std::string_view, const json::Result& element) {
      instruments.push_back({element.Get("instrumentNumber").String(), element.Get("instrumentType").String()});
      return true;
    });
  }
  if (instruments.empty()) return {};
  std::string search_id = SearchByInstruments(token, document_group_id, instruments);
  return GetDocumentIdsFromSearchId(token, document_group_id, search_id);
}

}  // namespace tvapi
