// The sandbox database: its tables, the made-up data it starts with, and ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db.h"

namespace sandbox {

inline constexpr std::string_view kUserEmail = "demo@terravane.test";
inline constexpr std::string_view kUserPassword = "sandbox-demo";
inline constexpr std::string_view kDocumentGroupId = "7c1e4a52-3b9d-4f60-8a2e-5d9b0c6f1a37";
inline constexpr std::string_view kCompanyId = "e4b8d2c6-91a3-4f5e-b7d0-2c8a6f4e1b93";
inline constexpr int kSeedDocuments = 300;

// Creates the tables when missing and fills a new database with the seed data, the same on
// every run; a database already seeded is left as it is.
void CreateAndSeed(Db& db);

// Inserts a document of the group as version 1, with its tags and a PDF asset drawn from its
// content (`when` is its timestamp).
void AddDocument(Db& db, std::string_view group, const std::string& id, const std::string& content,
                 const std::vector<std::string>& tags, const std::string& when);
// Stores new content as the document's next version and redraws its PDF.
void ReviseDocument(Db& db, const std::string& id, const std::string& content,
                    const std::string& when);

// A UUID-shaped id made from a number, the same for the same number.
std::string Uuid(uint64_t n);
// A new UUID-shaped id for a record of the given kind, unique within the database.
std::string NewId(Db& db, std::string_view kind);

}  // namespace sandbox
