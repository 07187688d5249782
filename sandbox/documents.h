// Recorded documents as the other resources show and store them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "resource.h"

namespace sandbox {

// The tags of many documents, by document id, each document's in their order.
using TagMap = std::map<std::string, std::vector<std::string>>;

// The tags of many documents in one query: `from_where` picks the document_tags rows t (with any
// joins) by one parameter, `arg`.
TagMap TagsOf(Db& db, const std::string& from_where, const std::string& arg);
const std::vector<std::string>& TagsFor(const TagMap& tags, const std::string& document);

// The document record from a row (id, json, version, created_at, updated_at); `completed` is
// added for documents listed in a batch.
std::string DocumentJson(const Call& call, const Row& row, const TagMap& tags,
                         std::optional<bool> completed = std::nullopt);

// Creates or updates the document an element of a batch file describes ({id, json, tags}); its
// id in *id, or an error answer.
std::optional<Reply> UpsertDocument(Call& call, const json::Result& element, std::string* id);

}  // namespace sandbox
