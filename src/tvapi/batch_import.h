// Filling batches from batch files, by URL or by content, and adding single documents.
#pragma once

#include <string_view>

#include "tvapi/service.h"

namespace tvapi {

// Creates a batch named "CLI BatchFile" from the batch file the service fetches at url; the id reply.
Outcome CreateBatchWithUrl(const Session& session, std::string_view url);
// Updates the batch from the batch file the service fetches at url; the id reply.
Outcome PatchBatchWithUrl(const Session& session, std::string_view batch_id, std::string_view url);
// Creates a batch from the batch file text, sent byte for byte; the id reply.
Outcome CreateBatchWithFile(const Session& session, std::string_view file_text);
// Updates the batch from the batch file text, sent byte for byte; the id reply.
Outcome PatchBatchWithFile(const Session& session, std::string_view batch_id, std::string_view file_text);
// Adds the document text, sent byte for byte, to the batch; the reply's "id", else the reply unchanged.
Outcome SaveDocumentToBatch(const Session& session, std::string_view batch_id, std::string_view document_text);

}  // namespace tvapi
