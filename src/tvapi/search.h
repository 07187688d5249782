// Building search queries and running searches on the portal service.
#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tvapi/service.h"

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

// Posts the query; the outcome's text is the search id ("" when none was received). A search
// that gets no answer says why on `report`, which the search commands point at standard output.
Outcome Search(const Session& session, std::string_view query, std::ostream& report);
// The ids of the documents a search found, in order, as the outcome's ids; empty when they
// cannot be read.
Outcome GetDocumentIdsFromSearchId(const Session& session, std::string_view search_id);
// Searches of one kind; each posts its query as Search does.
Outcome SearchByTag(const Session& session, const std::vector<std::string>& tags, std::ostream& report);
Outcome SearchByInstruments(const Session& session, const std::vector<RelatedInstrument>& instruments,
                            std::ostream& report);
Outcome SearchByBookPage(const Session& session, std::string_view book, std::string_view page, std::ostream& report);
Outcome SearchByInstrumentType(const Session& session, std::string_view instrument_type, std::ostream& report);

}  // namespace tvapi
