// A document group's autocomplete records on the indexing service, and the import of a saved list.
#pragma once

#include <iosfwd>
#include <string>
#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// The autocomplete list document {"autocompletes": [...] | null} as indented JSON text, from
// the records of one type ("all": every type) whose value matches the search text ("": any).
Outcome ExportAutoCompletes(const Session& session, std::string_view type, std::string_view search);
// The list document built from a listing's response body: its non-empty objects re-encoded,
// or null when the body is not a JSON array.
std::string AutoCompleteListDocument(std::string_view body);

Outcome CreateAutoComplete(const Session& session, std::string_view body);
Outcome AddAutoComplete(const Session& session, std::string_view type, std::string_view value);
Outcome UpdateAutoComplete(const Session& session, std::string_view auto_complete_id, std::string_view value);
Outcome DeleteAutoComplete(const Session& session, std::string_view auto_complete_id);

// Sends every entry of an autocomplete export file: an update for entries with an id, an add for
// the others. Writes the count line, a dot per success and a report per refusal to `progress` as
// it goes; the outcome's text is "Complete", and it succeeded when every entry did.
Outcome ImportAutoCompletes(const Session& session, std::string_view file_text, std::ostream& progress);

}  // namespace tvapi
