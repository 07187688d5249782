// The batches of a document group on the indexing service.
#pragma once

#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

Outcome GetBatches(const Session& session);
Outcome BatchInfo(const Session& session, std::string_view batch_id);
// Creates a batch named `name`, filled with the search's documents when search_id is not empty;
// the text is the new batch's id, or the whole reply indented when it holds no id.
Outcome CreateBatch(const Session& session, std::string_view name, std::string_view search_id);
Outcome DeleteBatch(const Session& session, std::string_view batch_id);
// Queues the batch's documents for processing into search.
Outcome SaveBatchToSearch(const Session& session, std::string_view batch_id);

}  // namespace tvapi
