// Filling batches from batch files, by URL or by content, and adding single documents.
#pragma once

#include <string>
#include <string_view>

namespace tvapi {

// Creates a batch named "CLI BatchFile" from the batch file the service fetches at url; the id reply.
std::string CreateBatchWithUrl(std::string_view token, std::string_view document_group_id, std::string_view url);
// Updates the batch from the batch file the service fetches at url; the id reply.
std::string PatchBatchWithUrl(std::string_view token, std::string_view document_group_id, std::string_view batch_id,
                              std::string_view url);
// Creates a batch from the batch file text, sent byte for byte; the id reply.
std::string CreateBatchWithFile(std::string_view token, std::string_view document_group_id,
                                std::string_view file_text);
// Updates the batch from the batch file text, sent byte for byte; the id reply.
std::string PatchBatchWithFile(std::string_view token, std::string_view document_group_id,
                               std::string_view batch_id, std::string_view file_text);
// Adds the document text, sent byte for byte, to the batch; the reply's "id", else the reply unchanged.
std::string SaveDocumentToBatch(std::string_view token, std::string_view document_group_id,
                                std::string_view batch_id, std::string_view document_text);

}  // namespace tvapi
