/*
 * Exercises the service in process by handing requests straight to Handle, with no HTTP server in
 * front. The fixture gives each test its own newly seeded database in a temporary directory and
 * logs in first, so requests carry a valid token unless a test passes something else. Tests check
 * the reply and often count rows directly in the database as well, to see what a request really
 * stored or left alone. A small loopback HTTP server appears only where a batch file is fetched by
 * URL.
 */
#include "service.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "json/json.h"
#include "seed.h"

namespace sandbox {
namespace {

namespace fs = std::filesystem;

const std::string kGroup(kDocumentGroupId);
// Built from kGroup, so it must stay below it: globals of one source file are initialized in the
// order they are defined.
const std::string kIndexing = "/indexing/document-groups/" + kGroup;
const std::string kPortal = "/api/document-groups/" + kGroup;

// The process id keeps test processes running side by side apart, and the counter separates
// directories within one process. A process id can be reused, so leftovers under the same name are
// removed before the directory is created.
fs::path FreshDir() {
  static std::atomic<int> counter{0};
  fs::path dir = fs::temp_directory_path() /
                 ("tvane-sandbox-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

class ServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshDir();
    std::string error;
    service_ = Service::Open((dir_ / "sandbox.db").string(), &error);
    ASSERT_TRUE(service_) << error;
    // Sends an empty authorization because there is no token yet; login is a route that does not
    // ask for one.
    Reply login = Call("POST", "/v1/login",
                       R"({"email":"demo@terravane.test","password":"sandbox-demo"})", "");
    ASSERT_EQ(login.status, 200) << login.body;
    token_ = json::Get(login.body, "token").String();
    ASSERT_FALSE(token_.empty());
  }
  void TearDown() override {
    // The service goes first so that the database file is closed before its directory is deleted.
    service_.reset();
    fs::remove_all(dir_);
  }

  // Leaving out authorization sends the fixture's token, while an empty string sends no
  // credentials; the optional keeps the two apart. A given value is sent as it stands, so the
  // caller supplies the "Bearer " prefix.
  Reply Call(const std::string& method, const std::string& target, const std::string& body = "",
             std::optional<std::string> authorization = std::nullopt) {
    return service_->Handle({method, target, authorization.value_or("Bearer " + token_), body});
  }
  // Calls and expects the status, returning the body.
  std::string Ok(const std::string& method, const std::string& target, const std::string& body = "",
                 int status = 200) {
    Reply r = Call(method, target, body);
    // EXPECT rather than ASSERT, because gtest's fatal assertions return without a value and so
    // cannot be used in a function that returns one. The test goes on with the body it got, even
    // after a wrong status.
    EXPECT_EQ(r.status, status) << method << " " << target << "\n" << r.body;
    return r.body;
  }
  // The SQL must yield a number, since std::stoll throws on empty text. It goes around Handle and
  // its mutex, so call it only while no request is running on another thread.
  int64_t Count(const std::string& sql, std::initializer_list<Arg> args = {}) {
    return std::stoll(service_->db().Scalar(sql, args));
  }
  // The query is the whole request body, including its queryParams wrapper, and the result is the
  // id of the stored search.
  std::string NewSearch(const std::string& query) {
    return json::Get(Ok("POST", kPortal + "/searches/", query, 201), "id").String();
  }

  fs::path dir_;
  std::unique_ptr<Service> service_;
  std::string token_;
};

TEST_F(ServiceTest, LoginGivesATokenThatEveryOtherRequestNeeds) {
  Reply wrong = Call("POST", "/v1/login", R"({"email":"demo@terravane.test","password":"x"})", "");
  EXPECT_EQ(wrong.status, 401);
  EXPECT_FALSE(json::Get(wrong.body, "token").Exists());
  EXPECT_FALSE(json::Get(wrong.body, "message").String().empty());

  // In turn: no credentials, the prefix with an empty token, a token that was never issued, and
  // the real token without its prefix. The last shows that the scheme is required, not just a
  // known token.
  for (const std::string& authorization : {std::string(), std::string("Bearer "),
                                           std::string("Bearer nope"), token_}) {
    Reply r = Call("GET", kIndexing, "", authorization);
    EXPECT_EQ(r.status, 401) << authorization;
    EXPECT_EQ(json::Get(r.body, "status").Int(), 401);
  }
  EXPECT_EQ(json::Get(Ok("GET", kIndexing), "id").String(), kGroup);
  // The release file needs no token.
  Reply version = Call("GET", "/dist/tvane/VERSION", "", "");
  EXPECT_EQ(version.status, 200);
  EXPECT_EQ(version.body, "0.0.0\n");
}

TEST_F(ServiceTest, SeedIsTheSameOnEveryStartAndIsNotRepeated) {
  // Joins the rows of several tables into one string, so two databases can be compared with a
  // single check.
  auto snapshot = [](Db& db) {
    std::string all;
    for (const char* sql :
         {"SELECT id, json, version FROM documents ORDER BY seq",
          "SELECT document_id, tag FROM document_tags ORDER BY document_id, position",
          "SELECT type, value FROM autocompletes ORDER BY id",
          "SELECT type_id, json FROM land_validations ORDER BY id", "SELECT json FROM orders"}) {
      for (const Row& row : db.Rows(sql)) {
        for (const std::string& col : row) all += col + "|";
      }
    }
    return all;
  };
  fs::path other = FreshDir();
  std::string error;
  auto second = Service::Open((other / "sandbox.db").string(), &error);
  ASSERT_TRUE(second) << error;
  EXPECT_EQ(snapshot(service_->db()), snapshot(second->db()));
  // Closed before the same file is opened again, so the reopened service starts from what was
  // stored on disk.
  second.reset();
  auto reopened = Service::Open((other / "sandbox.db").string(), &error);
  // Seeding a second time would either fail or raise this count above kSeedDocuments.
  EXPECT_EQ(std::stoll(reopened->db().Scalar("SELECT count(*) FROM documents")), kSeedDocuments);
  fs::remove_all(other);

  EXPECT_EQ(Count("SELECT count(*) FROM assets WHERE kind = 'pdf'"), kSeedDocuments);
  // More versions than documents means that some seeded documents were revised; the next check
  // shows that none was revised more than once.
  EXPECT_GT(Count("SELECT count(*) FROM versions"), kSeedDocuments);
  EXPECT_EQ(Count("SELECT max(version) FROM documents"), 2);
  EXPECT_GT(Count("SELECT count(*) FROM autocompletes"), 200);
  EXPECT_GE(Count("SELECT count(DISTINCT type) FROM autocompletes"), 4);
  EXPECT_GT(Count("SELECT count(*) FROM land_validations"), 50);
  EXPECT_GT(Count("SELECT count(*) FROM orders"), 0);
  // The "[{" in the pattern matches only a related list that has an entry, so documents with an
  // empty list do not count.
  EXPECT_GT(Count("SELECT count(*) FROM documents WHERE json LIKE '%\"related\":[{%'"), 0);
}

TEST_F(ServiceTest, DocumentJsonAssetsPdfAndVersions) {
  // Takes a revised document, so that the version checks below have an older content to compare
  // with.
  std::string id = service_->db().Scalar("SELECT id FROM documents WHERE version = 2 LIMIT 1");
  std::string doc = Ok("GET", kIndexing + "/documents/" + id);
  EXPECT_EQ(json::Get(doc, "id").String(), id);
  EXPECT_FALSE(json::Get(doc, "json.instrumentNumber").String().empty());
  EXPECT_TRUE(json::Get(doc, "json.related").Exists());

  std::string assets = Ok("GET", kIndexing + "/documents/" + id + "/assets");
  std::string pdf_id = json::Get(assets, "pdf.id").String();
  ASSERT_FALSE(pdf_id.empty());
  Reply pdf = Call("GET", kIndexing + "/documents/" + id + "/assets/" + pdf_id);
  EXPECT_EQ(pdf.status, 200);
  EXPECT_EQ(pdf.content_type, "application/pdf");
  EXPECT_EQ(pdf.body.rfind("%PDF-1.4\n", 0), 0u);
  // "%%EOF" and its newline are six characters, so this compares the very end of the file and
  // would notice a cut-off body.
  EXPECT_EQ(pdf.body.substr(pdf.body.size() - 6), "%%EOF\n");
  // The size in the asset list has to agree with the bytes actually served.
  EXPECT_EQ(json::Get(assets, "pdf.size").Int(), static_cast<int64_t>(pdf.body.size()));

  std::string versions = Ok("GET", kIndexing + "/documents/" + id + "/versions");
  EXPECT_EQ(json::Get(versions, "versions.#").Int(), 2);
  // Versions are listed oldest first: of the two, index 1 must equal the current content, and
  // index 0 must differ from it in its page.
  EXPECT_EQ(json::Get(versions, "versions.1.json").Raw(), json::Get(doc, "json").Raw());
  EXPECT_NE(json::Get(versions, "versions.0.json.page").String(), json::Get(doc, "json.page").String());

  EXPECT_EQ(Call("GET", kIndexing + "/documents/nope").status, 404);
  EXPECT_EQ(Call("GET", kIndexing + "/documents/" + id + "/assets/nope").status, 404);
}

TEST_F(ServiceTest, SearchResultsAreKeptForTheDocumentIdsRequest) {
  // The name is given in lower case while the stored names are upper case, so this also covers
  // matching without regard to case. The limit is a string, and at 2000 it is far above the 300
  // seeded documents, so it cuts nothing off.
  std::string body = Ok("POST", kPortal + "/searches/",
                        R"({"queryParams":{"excludeRelatedDocuments":1,"parties":[{"grantorName":"smith"}]},"customLimit":"2000"})",
                        201);
  std::string search = json::Get(body, "id").String();
  int64_t total = json::Get(body, "total").Int();
  ASSERT_GT(total, 0);
  std::string ids = Ok("GET", kPortal + "/searches/" + search + "/document-ids/");
  // The id list comes from a separate request, so it can only agree with the total if the search
  // kept its results.
  EXPECT_EQ(json::Get(ids, "#").Int(), total);
  json::Parse(ids).ForEach([&](std::string_view, const json::Result& id) {
    std::string content = service_->db().Scalar("SELECT json FROM documents WHERE id = ?", {id.String()});
    EXPECT_NE(json::Get(content, "grantors.#.name").Raw().find("SMITH"), std::string::npos) << content;
    return true;
  });
  // Every grantor named SMITH is found: none is left out.
  EXPECT_EQ(total, Count("SELECT count(*) FROM documents WHERE json LIKE '%\"grantors\":[%SMITH%]%\"grantees\"%'"));

  std::string capped = Ok("POST", kPortal + "/searches/",
                          R"({"queryParams":{"parties":[{"grantorName":"smith"}]},"customLimit":"2"})", 201);
  // The total counts the results kept after the limit, not the matches there would be without it.
  EXPECT_EQ(json::Get(capped, "total").Int(), 2);

  // Counted before the bad request, which has no queryParams, to show that a refused search leaves
  // no row behind.
  int64_t searches = Count("SELECT count(*) FROM searches");
  EXPECT_EQ(Call("POST", kPortal + "/searches/", R"({"tags":["x"]})").status, 400);
  EXPECT_EQ(Count("SELECT count(*) FROM searches"), searches);
  // The doubled slash makes an empty segment, so the path still fits the document-ids route and
  // the 404 comes from looking up an empty search id.
  EXPECT_EQ(Call("GET", kPortal + "/searches//document-ids/").status, 404);
}

TEST_F(ServiceTest, BatchFromSearchExportsByCompletionAndIsQueuedToSearch) {
  std::string search = NewSearch(R"({"queryParams":{"tags":["liens"]}})");
  // Read from the table rather than from a reply, which gives the batch counts below an
  // independent figure to match.
  int64_t total = Count("SELECT count(*) FROM search_results WHERE search_id = ?", {search});
  ASSERT_GT(total, 0);
  std::string batch = json::Get(Ok("POST", kIndexing + "/batches",
                                   R"({"name":"Liens","searchId":")" + search + R"("})", 201),
                                "id")
                          .String();
  std::string info = Ok("GET", kIndexing + "/batches/" + batch);
  EXPECT_EQ(json::Get(info, "name").String(), "Liens");
  EXPECT_EQ(json::Get(info, "documentCount").Int(), total);
  // Documents are left out unless include-documents asks for them; the count is there either way.
  EXPECT_FALSE(json::Get(info, "documents").Exists());

  // The filter is appended to the query string as it is, so it has to begin with '&' when not
  // empty.
  auto exported = [&](const std::string& filter) {
    return json::Get(Ok("GET", kIndexing + "/batches/" + batch + "?include-documents=1" + filter),
                     "documents.#")
        .Int();
  };
  EXPECT_EQ(exported(""), total);
  // Nothing has been queued yet, so the incomplete filter returns the full batch and the complete
  // filter returns none.
  EXPECT_EQ(exported("&filter[completedFilter]=incomplete"), total);
  EXPECT_EQ(exported("&filter[completedFilter]=complete"), 0);

  std::string queued = Ok("GET", kIndexing + "/queue-process-documents?exportTo=terravane&batchId=" + batch);
  EXPECT_EQ(json::Get(queued, "queued").Int(), total);
  // Queueing is what completes the documents: the same two filters now give the opposite counts.
  EXPECT_EQ(exported("&filter[completedFilter]=complete"), total);
  EXPECT_EQ(exported("&filter[completedFilter]=incomplete"), 0);

  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/batches"), "#").Int(), 1);
  Ok("DELETE", kIndexing + "/batches/" + batch);
  EXPECT_EQ(Call("GET", kIndexing + "/batches/" + batch).status, 404);
  // Deleting the batch must also remove its membership rows, which would otherwise point to a
  // batch that is gone.
  EXPECT_EQ(Count("SELECT count(*) FROM batch_documents"), 0);
  EXPECT_EQ(Call("DELETE", kIndexing + "/batches/" + batch).status, 404);
}

TEST_F(ServiceTest, ExportedBatchFileUpdatesItsBatchAndNewFilesCreateDocuments) {
  std::string search = NewSearch(R"({"queryParams":{},"customLimit":"2"})");
  std::string batch = json::Get(Ok("POST", kIndexing + "/batches",
                                   R"({"name":"Two","searchId":")" + search + R"("})", 201),
                                "id")
                          .String();
  // The export doubles as the input of the PATCH below, so its shape has to be accepted there with
  // the ids it carries.
  std::string file = Ok("GET", kIndexing + "/batches/" + batch + "?include-documents=1");
  std::string doc = json::Get(file, "documents.0.id").String();
  file = json::Set(file, "documents.0.json.page", json::Value::Text("999"));

  std::string patched = Ok("PATCH", kIndexing + "/batches/" + batch, file);
  EXPECT_EQ(json::Get(patched, "id").String(), batch);
  // Still 2, because the documents were recognized by their ids and updated instead of being added
  // again.
  EXPECT_EQ(json::Get(patched, "documentCount").Int(), 2);
  std::string now = Ok("GET", kIndexing + "/documents/" + doc);
  EXPECT_EQ(json::Get(now, "json.page").String(), "999");
  // A document's version number equals the number of its rows in versions, so an update must store
  // a row whenever it raises the number.
  EXPECT_EQ(json::Get(now, "version").Int(), Count("SELECT count(*) FROM versions WHERE document_id = ?", {doc}));

  int64_t documents = Count("SELECT count(*) FROM documents");
  // The first document has no id and is given one; the second brings its own, under which it can
  // be fetched afterwards. Together they raise the document count by 2.
  std::string created = Ok("POST", kIndexing + "/batches",
                           R"({"name":"New","documents":[{"json":{"instrumentNumber":"2024-1"},"tags":["new"]},)"
                           R"({"id":"my-doc","json":{"instrumentNumber":"2024-2"}}]})",
                           201);
  EXPECT_EQ(json::Get(created, "documentCount").Int(), 2);
  EXPECT_EQ(Count("SELECT count(*) FROM documents"), documents + 2);
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/documents/my-doc"), "json.instrumentNumber").String(), "2024-2");
  EXPECT_EQ(Count("SELECT count(*) FROM assets WHERE document_id = 'my-doc'"), 1);
}

TEST_F(ServiceTest, AFailingRequestLeavesTheDatabaseAsItWas) {
  int64_t batches = Count("SELECT count(*) FROM batches");
  int64_t documents = Count("SELECT count(*) FROM documents");
  // The first document is valid and the second has no json, so anything written before the second
  // is reached has to be undone. The 400 reply is what makes InTransaction roll back.
  Reply r = Call("POST", kIndexing + "/batches",
                 R"({"name":"Half","documents":[{"json":{"instrumentNumber":"A"}},{"id":"x"}]})");
  EXPECT_EQ(r.status, 400);
  // The position in the message counts from zero, so documents.1 is the second entry.
  EXPECT_EQ(json::Get(r.body, "message").String(), "documents.1: a document needs a json object with members");
  EXPECT_FALSE(json::Get(r.body, "id").Exists());
  EXPECT_EQ(Count("SELECT count(*) FROM batches"), batches);
  EXPECT_EQ(Count("SELECT count(*) FROM documents"), documents);
}

TEST_F(ServiceTest, BatchFilesByUrlFromDiskOrLoopback) {
  const std::string file = R"({"name":"From file","documents":[{"json":{"instrumentNumber":"U-1"}}]})";
  { std::ofstream(dir_ / "batch.json") << file; }
  std::string by_path = Ok("POST", kIndexing + "/batches",
                           R"({"name":"CLI BatchFile","fileUrl":"file://)" + (dir_ / "batch.json").string() + R"("})",
                           201);
  // The name in the request wins over the name inside the file, which is "From file".
  EXPECT_EQ(json::Get(by_path, "name").String(), "CLI BatchFile");
  EXPECT_EQ(json::Get(by_path, "documentCount").Int(), 1);

  httplib::Server files;
  files.Get("/batch.json", [&](const httplib::Request&, httplib::Response& res) {
    res.set_content(file, "application/json");
  });
  // The system picks a free port, so test runs on the same machine do not collide.
  int port = files.bind_to_any_port("127.0.0.1");
  // Serves on its own thread because the service fetches the file synchronously on the test's
  // thread, which could not answer itself.
  std::thread serving([&] { files.listen_after_bind(); });
  while (!files.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::string batch = json::Get(by_path, "id").String();
  std::string url = "http://127.0.0.1:" + std::to_string(port);
  std::string patched = Ok("PATCH", kIndexing + "/batches/" + batch, R"({"fileUrl":")" + url + R"(/batch.json"})");
  // The document in the file has no id, so patching adds a new one to the one already there: 1 + 1
  // = 2.
  EXPECT_EQ(json::Get(patched, "documentCount").Int(), 2);
  Reply missing = Call("PATCH", kIndexing + "/batches/" + batch, R"({"fileUrl":")" + url + R"(/none.json"})");
  // The file server's own 404 reaches the caller as a 400, since the fault lies in the fileUrl
  // that was sent.
  EXPECT_EQ(missing.status, 400);
  // Has to come before the join, as the serving thread returns only once the server stops
  // listening.
  files.stop();
  serving.join();

  // A host that is not loopback, a scheme that is not accepted even on loopback, and a file that
  // does not exist. The first two are refused before any connection is made.
  for (const std::string& bad : {std::string("http://example.com/b.json"),
                                 std::string("https://127.0.0.1/b.json"),
                                 "file://" + (dir_ / "missing.json").string()}) {
    Reply r = Call("POST", kIndexing + "/batches", R"({"name":"x","fileUrl":")" + bad + R"("})");
    EXPECT_EQ(r.status, 400) << bad;
  }
  // Only the batch made from disk exists; the three refused requests added none.
  EXPECT_EQ(Count("SELECT count(*) FROM batches"), 1);
}

TEST_F(ServiceTest, SingleDocumentsGoIntoAnExistingBatch) {
  // A batch may start with neither documents nor a search.
  std::string batch = json::Get(Ok("POST", kIndexing + "/batches", R"({"name":"Empty"})", 201), "id").String();
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/batches/" + batch), "documentCount").Int(), 0);
  // The body is the document's content itself, without the "json" wrapper that batch files use.
  std::string added = Ok("POST", kIndexing + "/batches/" + batch + "/documents",
                         R"({"instrumentNumber":"S-1","instrumentType":"EASEMENT"})", 201);
  std::string doc = json::Get(added, "id").String();
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/documents/" + doc), "json.instrumentType").String(), "EASEMENT");
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/batches/" + batch), "documentCount").Int(), 1);
  // The answer is 404 although an empty object is no valid document either, so the missing batch
  // takes precedence over the bad body.
  EXPECT_EQ(Call("POST", kIndexing + "/batches/nope/documents", "{}").status, 404);
}

TEST_F(ServiceTest, AutocompletesAreListedFilteredAndChanged) {
  std::string cities = Ok("GET", kIndexing + "/auto-completes?type=city");
  EXPECT_EQ(json::Get(cities, "#").Int(), 8);
  // Selects the entries whose type is not city; an empty list shows that the type filter let
  // nothing else through.
  EXPECT_EQ(json::Get(cities, "#(type!=city)#").Raw(), "[]");
  std::string oak = Ok("GET", kIndexing + "/auto-completes?type=addition&search=oak");
  // The search ignores case and matches anywhere in the value, as "HERITAGE OAKS" shows.
  EXPECT_EQ(json::Get(oak, "#.value").Raw(), R"(["OAK HILLS","HERITAGE OAKS","VISTA OAKS"])");

  std::string created = Ok("POST", kIndexing + "/auto-completes", R"({"type":"city","value":"JARRELL"})", 201);
  std::string id = json::Get(created, "id").String();
  // The same type and value a second time is a conflict, not a second entry.
  EXPECT_EQ(Call("POST", kIndexing + "/auto-completes", R"({"type":"city","value":"JARRELL"})").status, 409);
  EXPECT_EQ(json::Get(Ok("PATCH", kIndexing + "/auto-completes/" + id, R"({"value":"JARRELL TX"})"), "value").String(),
            "JARRELL TX");
  // Finds the entry under its changed value, and shows that the type parameter ignores case as
  // well.
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/auto-completes?type=CITY&search=jarrell"), "0.id").String(), id);
  Ok("DELETE", kIndexing + "/auto-completes/" + id);
  EXPECT_EQ(Call("PATCH", kIndexing + "/auto-completes/" + id, R"({"value":"x"})").status, 404);
  EXPECT_EQ(Call("DELETE", kIndexing + "/auto-completes/" + id).status, 404);
  // With an empty id the trailing slash is dropped, so the request addresses the collection, which
  // exists but takes no PATCH. That makes it 405 rather than 404.
  EXPECT_EQ(Call("PATCH", kIndexing + "/auto-completes/", R"({"value":"x"})").status, 405);
}

TEST_F(ServiceTest, LandValidationsArePagedAsAsked) {
  int64_t all = Count("SELECT count(*) FROM land_validations");
  int64_t seen = 0;
  // Pages count from 1. With 60 records, for example, the four pages hold 25, 25, 10 and 0; a page
  // past the end is empty, not an error.
  for (int page = 1; page <= 4; ++page) {
    std::string body = Ok("GET", kIndexing + "/land-validations/?compact=1&size=25&page=" + std::to_string(page));
    EXPECT_EQ(json::Get(body, "total").Int(), all);
    int64_t n = json::Get(body, "data.#").Int();
    EXPECT_EQ(n, std::max<int64_t>(0, std::min<int64_t>(25, all - (page - 1) * 25)));
    seen += n;
  }
  EXPECT_EQ(seen, all);
  // These bounds keep the loop meaningful: above 50 the third page has records, and up to 75 the
  // fourth has none. Seed data outside them needs a different number of pages.
  EXPECT_GT(all, 50);
  EXPECT_LE(all, 75);

  // Type and search apply together, so only replats with "oak" in them remain, again without
  // regard to case.
  std::string plats = Ok("GET", kIndexing + "/land-validations/?size=10000&page=1&type=Replat&search=oak");
  EXPECT_EQ(json::Get(plats, "data.#.json.addition").Raw(), R"(["OAK HILLS REPLAT","HERITAGE OAKS REPLAT"])");
  EXPECT_EQ(json::Get(plats, "data.0.type.name").String(), "Replat");
  EXPECT_EQ(Call("GET", kIndexing + "/land-validations/?size=0").status, 400);
  EXPECT_EQ(Call("GET", kIndexing + "/land-validations/?page=x").status, 400);

  std::string created = Ok("POST", kIndexing + "/land-validations",
                           R"({"type":{"name":"Condominium"},"json":{"addition":"THE LOFTS"}})", 201);
  std::string id = json::Get(created, "id").String();
  // The type may be sent as a plain string, as here, or as an object with a name, as in the
  // creation above; the reply uses the object form.
  EXPECT_EQ(json::Get(Ok("PATCH", kIndexing + "/land-validations/" + id, R"({"type":"Plat"})"), "type.name").String(),
            "Plat");
  Ok("DELETE", kIndexing + "/land-validations/" + id);
  EXPECT_EQ(Call("GET", kIndexing + "/land-validations/" + id).status, 404);
  // A json object without members is refused, even with a valid type.
  EXPECT_EQ(Call("POST", kIndexing + "/land-validations", R"({"type":"Plat","json":{}})").status, 400);
}

TEST_F(ServiceTest, CompanyOrdersAndTheDocumentGroup) {
  std::string company(kCompanyId);
  std::string orders = Ok("GET", kIndexing + "/companies/" + company + "/orders");
  EXPECT_EQ(json::Get(orders, "#").Int(), 8);
  std::string order = json::Get(orders, "0.id").String();
  EXPECT_EQ(json::Get(Ok("GET", kIndexing + "/companies/" + company + "/orders/" + order), "id").String(), order);
  // The empty company id still forms a segment, so the orders route matches and its lookup fails.
  EXPECT_EQ(Call("GET", kIndexing + "/companies//orders").status, 404);
  EXPECT_EQ(Call("GET", kIndexing + "/companies/" + company + "/orders/nope").status, 404);
  EXPECT_EQ(json::Get(Ok("GET", kIndexing), "documentCount").Int(), kSeedDocuments);
  // The escape is decoded before the lookup, so the group asked for is "other group", which does
  // not exist.
  EXPECT_EQ(Call("GET", "/indexing/document-groups/other%20group").status, 404);
}

// Every malformed body and unknown address gets a JSON error with a 4xx status.
TEST_F(ServiceTest, BadRequestsGetJsonErrors) {
  // A real batch, so that the requests addressed to it fail because of their bodies and not
  // because of a missing batch.
  std::string batch = json::Get(Ok("POST", kIndexing + "/batches", R"({"name":"B"})", 201), "id").String();
  const std::vector<std::pair<std::string, std::string>> writes = {
      {"POST", kIndexing + "/batches"},
      {"PATCH", kIndexing + "/batches/" + batch},
      {"POST", kIndexing + "/batches/" + batch + "/documents"},
      {"POST", kIndexing + "/auto-completes"},
      {"PATCH", kIndexing + "/auto-completes/1"},
      {"POST", kIndexing + "/land-validations"},
      {"PATCH", kIndexing + "/land-validations/1"},
      {"POST", kPortal + "/searches/"},
      {"POST", "/v1/login"},
  };
  for (const auto& [method, target] : writes) {
    // No body, text that is not JSON, an array where an object belongs, an object with nothing in
    // it, and members of the wrong types.
    for (const std::string body : {"", "not json", "[1,2]", "{}", R"({"name":[],"type":{},"value":1,"json":5,"documents":{}})"}) {
      Reply r = Call(method, target, body);
      EXPECT_GE(r.status, 400) << method << " " << target << " " << body;
      // An exception that escapes a handler becomes a 500, so this bound requires handlers to
      // detect bad input themselves.
      EXPECT_LT(r.status, 500) << method << " " << target << " " << body << "\n" << r.body;
      EXPECT_EQ(json::Get(r.body, "status").Int(), r.status);
    }
  }
  for (const auto& [method, target] : std::vector<std::pair<std::string, std::string>>{
           {"GET", "/"}, {"GET", "/indexing"}, {"GET", kIndexing + "/nothing"}, {"PUT", kIndexing + "/batches"},
           {"GET", kIndexing + "/queue-process-documents?exportTo=elsewhere&batchId=" + batch},
           {"GET", kIndexing + "/batches/a%2Fb"}}) {
    Reply r = Call(method, target);
    EXPECT_GE(r.status, 400) << method << " " << target;
    EXPECT_LT(r.status, 500) << method << " " << target;
    EXPECT_FALSE(json::Get(r.body, "message").String().empty()) << target;
  }
}

TEST_F(ServiceTest, RoutesAnswerUnknownPathsAndMethodsExactly) {
  // Pins the exact wording as well as the status. An address outside the known areas is echoed as
  // it was sent, "x%41?y=1" included, while one inside an area is rebuilt from decoded segments
  // and reads "xA". The case with an unknown group and an unknown path expects the group's
  // message, since the group is looked up first.
  struct Case {
    std::string method, target;
    bool token;
    int status;
    std::string message;
  } cases[] = {
      {"GET", "/nowhere", false, 401, "a valid bearer token is required: log in first"},
      {"GET", "/", true, 404, "no such resource: GET /"},
      {"GET", "/elsewhere/x%41?y=1", true, 404, "no such resource: GET /elsewhere/x%41?y=1"},
      {"GET", "/indexing", true, 404, "no such resource: GET /indexing"},
      {"GET", "/indexing/groups/x%41", true, 404, "no such resource: GET /indexing/groups/xA"},
      {"GET", "/indexing/document-groups/nope/nothing", true, 404, "document group nope not found"},
      {"GET", kIndexing + "/nothing", true, 404, "no such resource: GET " + kIndexing + "/nothing"},
      {"GET", kIndexing + "/batches/b/c/d", true, 404, "no such resource: GET " + kIndexing + "/batches/b/c/d"},
      {"GET", kPortal + "/batches", true, 404, "no such resource: GET " + kPortal + "/batches"},
      {"PUT", kIndexing + "/batches", true, 405, "PUT is not allowed here"},
      {"DELETE", kIndexing, true, 405, "DELETE is not allowed here"},
      {"GET", kPortal + "/searches", true, 405, "GET is not allowed here"},
      {"POST", kIndexing + "/documents/d/assets/a", true, 405, "POST is not allowed here"},
      {"POST", "/dist/tvane/VERSION", false, 405, "POST is not allowed here"},
      {"GET", "/v1/login", false, 405, "GET is not allowed here"},
      {"GET", kIndexing + "/batches/x%2Fy", true, 404, "batch x/y not found"},
      {"GET", kIndexing + "/documents/nope/versions", true, 404, "document nope not found"},
      {"GET", kIndexing + "/companies/nope/orders/1", true, 404, "company nope not found"},
      {"GET", kPortal + "/searches/nope/document-ids", true, 404, "search nope not found"},
  };
  for (const auto& c : cases) {
    // Without a token an empty authorization is sent, because std::nullopt would make Call add the
    // fixture's token.
    Reply r = Call(c.method, c.target, "", c.token ? std::nullopt : std::optional<std::string>(""));
    EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << "\n" << r.body;
    EXPECT_EQ(json::Get(r.body, "message").String(), c.message) << c.method << " " << c.target;
    // Refusals are JSON even at the address of the version file, whose regular answer is plain
    // text.
    EXPECT_EQ(r.content_type, "application/json") << c.method << " " << c.target;
  }
  // A trailing slash names the same resource.
  EXPECT_EQ(Ok("GET", kIndexing + "/batches/"), Ok("GET", kIndexing + "/batches"));
}

}  // namespace
}  // namespace sandbox
