// The batch paths and the create-or-patch call that the batch operations share.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

inline constexpr char kBatchesPath[] = "/document-groups/{documentGroupId}/batches";
inline constexpr char kBatchPath[] = "/document-groups/{documentGroupId}/batches/{batchId}";

// Sends body to the batches collection (POST) or to one batch (PATCH, when batch_id is given)
// and returns the id reply.
std::string SendBatch(std::string_view token, std::string_view document_group_id, const std::string* batch_id,
                      std::string body);

}  // namespace tvapi
