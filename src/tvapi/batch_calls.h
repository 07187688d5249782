// The batch paths and the create-or-patch call that the batch operations share.
#pragma once

#include <string>

#include "tvapi/service.h"

namespace tvapi {

inline constexpr char kBatchesPath[] = "/document-groups/{documentGroupId}/batches";
inline constexpr char kBatchPath[] = "/document-groups/{documentGroupId}/batches/{batchId}";

// Sends body to the batches collection (POST) or to one batch (PATCH, when batch_id is given);
// the outcome's text is the id reply.
Outcome SendBatch(const Session& session, const std::string* batch_id, std::string body);

}  // namespace tvapi
