// A document's JSON, assets, versions and related documents on the indexing service.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tvapi/service.h"

namespace tvapi {

// The document wrapper {"id": docId, "json": <the document's content, re-encoded>} as indented JSON text.
std::string GetJsonFromDocumentId(std::string_view token, std::string_view document_group_id,
                                  std::string_view doc_id);
std::string GetAssetsFromDocumentId(std::string_view token, std::string_view document_group_id,
                                    std::string_view doc_id);
// The asset's bytes, untouched; "" when no answer arrived.
std::string GetAssetFromDocumentId(std::string_view token, std::string_view document_group_id,
                                   std::string_view doc_id, std::string_view asset_id);
// The same, the bytes handed to `sink` as they arrive; whether they all came is `answered`.
Outcome GetAssetFromDocumentId(std::string_view token, std::string_view document_group_id, std::string_view doc_id,
                               std::string_view asset_id, const net::BodySink& sink);
std::string GetVersionsFromDocumentId(std::string_view token, std::string_view document_group_id,
                                      std::string_view doc_id);
// The ids of the documents that a search for the document's related instruments finds. A
// document without related instruments (none listed, or the document not fetched) has none,
// and no search is sent for it: a search without criteria would find every document.
std::vector<std::string> GetRelatedDocumentIds(std::string_view token, std::string_view document_group_id,
                                               std::string_view doc_id);

}  // namespace tvapi
