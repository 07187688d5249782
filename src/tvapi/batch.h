// The batches of a document group on the indexing service.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

std::string GetBatches(std::string_view token, std::string_view document_group_id);
std::string BatchInfo(std::string_view token, std::string_view document_group_id, std::string_view batch_id);
// Creates a batch named `name`, filled with the search's documents when search_id is not empty;
// the new batch's id, or the whole reply indented when it holds no id.
std::string CreateBatch(std::string_view token, std::string_view document_group_id, std::string_view name,
                        std::string_view search_id);
std::string DeleteBatch(std::string_view token, std::string_view document_group_id, std::string_view batch_id);
// Queues the batch's documents for processing into search.
std::string SaveBatchToSearch(std::string_view token, std::string_view document_group_id,
                              std::string_view batch_id);

}  // namespace tvapi
