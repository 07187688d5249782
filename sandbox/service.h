// The sandbox's Terravane service: login, the indexing and portal endpoints and the release
// version file, answered from the SQLite database, one transaction per request.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "db.h"

namespace sandbox {

struct Request {
  std::string method;
  std::string target;  // path and query as sent, escapes included
  std::string authorization;
  std::string body;
};

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

class Service {
 public:
  // Opens (creating and seeding when new) the database file; nullptr and the reason when it
  // cannot.
  static std::unique_ptr<Service> Open(const std::string& db_path, std::string* error);

  // Answers one request. Safe to call from several threads: database work is serialized, and
  // a request whose answer is an error leaves the database as it was.
  Reply Handle(const Request& request);

  // The text of the release version file.
  void set_release_version(std::string version) { release_version_ = std::move(version); }

  Db& db() { return *db_; }

 private:
  explicit Service(std::unique_ptr<Db> db) : db_(std::move(db)) {}

  std::mutex mutex_;
  std::unique_ptr<Db> db_;
  std::string release_version_ = "0.0.0";
};

}  // namespace sandbox
