// A document's JSON, assets, versions and related documents on the indexing service.
#pragma once

#include <iosfwd>
#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// The document wrapper {"id": docId, "json": <the document's content, re-encoded>} as indented JSON text.
Outcome GetJsonFromDocumentId(const Session& session, std::string_view doc_id);
Outcome GetAssetsFromDocumentId(const Session& session, std::string_view doc_id);
// The asset's bytes, untouched; "" when no answer arrived.
Outcome GetAssetFromDocumentId(const Session& session, std::string_view doc_id, std::string_view asset_id);
// The same, the bytes handed to `sink` as they arrive; whether they all came is `answered`.
Outcome GetAssetFromDocumentId(const Session& session, std::string_view doc_id, std::string_view asset_id,
                               const net::BodySink& sink);
Outcome GetVersionsFromDocumentId(const Session& session, std::string_view doc_id);
// The ids of the documents that a search for the document's related instruments finds. A
// document without related instruments (none listed, or the document not fetched) has none,
// and no search is sent for it: a search without criteria would find every document. The
// search's report lines go to `search_report` (see Search). The outcome is that of the last request.
Outcome GetRelatedDocumentIds(const Session& session, std::string_view doc_id, std::ostream& search_report);

}  // namespace tvapi
