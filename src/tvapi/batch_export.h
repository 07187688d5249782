// Fetching a batch with its documents as a batch file.
#pragma once

#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// The batch with its documents as indented JSON text; filter "complete" or "incomplete" limits
// the documents to those sent or not sent to search, any other text leaves them all.
Outcome ExportBatch(const Session& session, std::string_view batch_id, std::string_view filter);
// The same, the answer handed to `sink` as it arrives, as sent (not indented).
Outcome ExportBatch(const Session& session, std::string_view batch_id, std::string_view filter,
                    const net::BodySink& sink);

}  // namespace tvapi
