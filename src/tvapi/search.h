// Building search queries and running searches on the portal service.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tvapi {

// One recorded instrument, written as {"instrumentNumber":...,"instrumentType":...}.
struct RelatedInstrument {
  std::string InstrumentNumber;
  std::string InstrumentType;
};

// Criterion key ("tag", "grantor", "limit", ...) to its texts, in the order given.
using Criteria = std::map<std::string, std::vector<std::string>>;

// The query document of the portal's search endpoint, as indented JSON text.
std::string BuildSearchQuery(const Criteria& criteria);

// Posts the query; the search id ("" when none was received).
std::string Search(std::string_view token, std::string_view document_group_id, std::string_view query);
// The ids of the documents a search found, in order; empty when they cannot be read.
std::vector<std::string> GetDocumentIdsFromSearchId(std::string_view token, std::string_view document_group_id,
                                                    std::string_view search_id);
std::string SearchByTag(std::string_view token, std::string_view document_group_id,
                        const std::vector<std::string>& tags);
std::string SearchByInstruments(std::string_view token, std::string_view document_group_id,
                                const std::vector<RelatedInstrument>& instruments);
std::string SearchByBookPage(std::string_view token, std::string_view document_group_id, std::string_view book,
                             std::string_view page);
std::string SearchByInstrumentType(std::string_view token, std::string_view document_group_id,
                                   std::string_view instrument_type);

}  // namespace tvapi
