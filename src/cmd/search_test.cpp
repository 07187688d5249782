// The search commands run in-process against the in-memory portal service: queries built from
// flags, the requests sent, and what each branch prints.
#include <gtest/gtest.h>

#include "json/json.h"
#include "support/in_process.h"

namespace {

using testsupport::Answer;
using testsupport::RecordedRequest;

// Searches go to the portal service under /api, batches and documents to the indexing service
// under /indexing. The trailing slash is part of the request target that the tests compare.
const std::string kSearches = "/api/document-groups/g1/searches/";
const std::string kBatches = "/indexing/document-groups/g1/batches";

// An empty id leaves two slashes in a row, the path asked for after a search that got no answer.
std::string DocIdsPath(const std::string& search_id) { return kSearches + search_id + "/document-ids/"; }

class SearchTest : public testsupport::CommandTest {
 protected:
  // Scripts a search that yields `reply` and a document-ids answer for the search id S1.
  void ScriptSearch(const std::string& reply, Answer ids = Answer::Json(R"(["d1","d2"])")) {
    // Both answers are scripted even for tests that expect the POST alone, so a stray fetch of the
    // ids shows in Targets() rather than as a missing answer.
    svc.On("POST", kSearches, Answer::Json(reply));
    svc.On("GET", DocIdsPath("S1"), std::move(ids));
  }

  // Lists the requests in the order they were sent. Comparing the whole list also proves that
  // nothing else went out.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const RecordedRequest& r : svc.Requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
};

struct QueryCase {
  std::vector<std::string> flags;
  std::string compact;  // the query document before indenting
};

// The grantor and grantee lists are paired by position: SMITH with JONES makes the first party,
// and DOE, having no partner, stands alone in the second. Cities and zips pair the same way, so
// DALLAS has no zip. A comma does not split a value: "A,B" stays one tag. An ampersand is escaped
// in a tag but not in a city, and the limit is a string, "2000" unless given.
const QueryCase kQueryCases[] = {
    {{"--tag", "A", "--tag", "B", "--grantor", "SMITH", "--grantee", "JONES", "--grantee", "DOE", "--book", "12",
      "--page", "34", "--addition", "OAK HILLS"},
     R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["A","B"],"recordingInfos":[{"book":"12","page":"34"}],)"
     R"("parties":[{"grantorName":"SMITH","granteeName":"JONES"},{"granteeName":"DOE"}],)"
     R"("subdivisions":[{"addition":"OAK HILLS"}]},"customLimit":"2000"})"},
    {{"--address", "1 MAIN ST", "--city", "AUSTIN", "--city", "DALLAS", "--zip", "78701"},
     R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"address1":"1 MAIN ST","city":"AUSTIN",)"
     R"("zip_code":"78701"},{"city":"DALLAS"}]},"customLimit":"2000"})"},
    {{"--tag", "A,B", "--tag", "C&D", "--city", "E&F", "--limit", "50"},
     R"({"queryParams":{"excludeRelatedDocuments":1,"tags":["A,B","C\u0026D"],"addresses":[{"city":"E&F"}]},)"
     R"("customLimit":"50"})"},
    {{"--city", "", "--limit=-3"},
     R"({"queryParams":{"excludeRelatedDocuments":1,"addresses":[{"city":""}]},"customLimit":"-3"})"},
};

TEST_F(SearchTest, DebugPrintsTheQueryAndSendsNothing) {
  for (const QueryCase& c : kQueryCases) {
    // Both spellings have to stop the search, as the command looks at whether the flag was given
    // and not at its value.
    for (const char* debug : {"--debug", "--debug=false"}) {
      std::vector<std::string> args = {"search", "create", debug};
      args.insert(args.end(), c.flags.begin(), c.flags.end());
      auto r = Run(args);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(Body(r), "QUERY:\n" + json::Indent(c.compact) + "\n") << c.compact;
    }
  }
  // Checked once after the loops, so it covers every case in both spellings.
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(SearchTest, CreateSendsTheIndentedQueryAndPrintsTheSearchId) {
  ScriptSearch(R"({"id":"S1","status":"done"})");
  for (const QueryCase& c : kQueryCases) {
    // Drops the requests of the previous case, so that the size check below counts this run alone.
    svc.ClearRequests();
    std::vector<std::string> args = {"search", "create"};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    auto r = Run(args);
    EXPECT_EQ(Body(r), "Search ID:\nS1\n");
    auto sent = svc.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "POST");
    EXPECT_EQ(sent[0].target, kSearches);
    // The body is the indented text, byte for byte what --debug prints below its heading apart
    // from the final newline.
    EXPECT_EQ(sent[0].body, json::Indent(c.compact));
    EXPECT_EQ(sent[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer tok");
    EXPECT_EQ(sent[0].Header("User-Agent"), testsupport::kUserAgent);
  }
}

// A numeric id is printed as its digits, 42 for {"id":42}. A reply without an id and one that is
// not JSON both give an empty line under the heading, not the reply itself.
TEST_F(SearchTest, SearchIdIsTheTextOfTheReplyId) {
  struct Case {
    std::string reply, printed;
  } cases[] = {{R"({"id":"abc"})", "abc"}, {R"({"id":42})", "42"}, {"{}", ""}, {"oops", ""}};
  for (const auto& c : cases) {
    svc.On("POST", kSearches, Answer::Json(c.reply));
    EXPECT_EQ(Body(Run({"search", "create", "--grantor", "SMITH"})), "Search ID:\n" + c.printed + "\n");
  }
}

TEST_F(SearchTest, WithoutCriteriaPrintsHelpAndSendsNothing) {
  // The text of --help serves as the reference, so the test need not repeat the flag list.
  const std::string help = Body(Run({"search", "create", "--help"}));
  // Makes sure the reference really is the help of this command; two equal but empty outputs would
  // otherwise pass below.
  ASSERT_NE(help.find("Usage:\n  tvane search create [flags]"), std::string::npos);
  // None of these flags is a criterion. The last case shows that the help also comes before the
  // --debug branch.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"search", "create"}, {"search", "create", "--limit", "10", "--docids"},
        {"search", "create", "--batch", "B", "--debug"}}) {
    auto r = Run(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(Body(r), help);
  }
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(SearchTest, BatchBranchWinsOverDocumentIds) {
  ScriptSearch(R"({"id":"S1"})");
  svc.On("POST", kBatches, Answer::Json(R"({"id":"b7","name":"Smith"})"));
  auto r = Run({"search", "create", "--grantor", "SMITH", "--docids", "--batch", "Smith"});
  EXPECT_EQ(Body(r), "Batch ID:\nb7\n");
  // The id list was scripted but is not fetched, although --docids was given.
  EXPECT_EQ(Targets(), (std::vector<std::string>{"POST " + kSearches, "POST " + kBatches}));
  EXPECT_EQ(svc.Requests()[1].body, R"({"name":"Smith","searchId":"S1"})");

  // An empty batch name still selects the batch branch; a reply without id is printed whole.
  svc.ClearRequests();
  svc.On("POST", kBatches, Answer::Json(R"({"error":"name required"})", 400));
  // The search still answers S1 from the script above; only the batch reply has changed to a
  // failure.
  r = Run({"search", "create", "--grantor", "SMITH", "--batch", ""});
  // The indented reply already ends in a newline and the command adds its own, hence the two at
  // the end.
  EXPECT_EQ(Body(r), "Batch ID:\n{\n  \"error\": \"name required\"\n}\n\n");
  EXPECT_EQ(svc.Requests()[1].body, R"({"name":"","searchId":"S1"})");
}

TEST_F(SearchTest, DocumentIdsBranch) {
  ScriptSearch(R"({"id":"S1"})");
  auto r = Run({"search", "create", "--grantor", "SMITH", "--docids"});
  EXPECT_EQ(Body(r), "Document IDs:\nd1\nd2\n");
  EXPECT_EQ(Targets(), (std::vector<std::string>{"POST " + kSearches, "GET " + DocIdsPath("S1")}));

  svc.On("GET", DocIdsPath("S1"), Answer::Json("[]"));
  // --docids=false still selects this branch because presence decides. With an empty list the
  // heading stands alone.
  EXPECT_EQ(Body(Run({"search", "create", "--grantor", "SMITH", "--docids=false"})), "Document IDs:\n");
}

// Whether an answer is decoded depends on its status and content type before its body. The
// accepted types show that parameters and letter case do not matter, and that a +JSON suffix or
// json-seq will do. Status 200 and 201 are decoded, 204 and 404 are not. A body that is no array,
// or is cut short, lists nothing.
TEST_F(SearchTest, DocumentsDecodesOnlySuccessfulJsonAnswers) {
  struct Case {
    Answer answer;
    std::string printed;
  } cases[] = {
      {Answer::Text(R"(["d1","d2"])", "application/json; charset=utf-8"), "d1\nd2\n"},
      {Answer::Text(R"(["d3"])", "Application/Vnd.Api+JSON", 201), "d3\n"},
      {Answer::Text(R"(["d3"])", "text/json-seq"), "d3\n"},
      {Answer::Text(R"(["d1","d2"])", "text/plain"), ""},
      {Answer::Text(R"(["d1","d2"])", ""), ""},
      {Answer::Json(R"(["d1"])", 204), ""},
      {Answer::Json(R"(["d1"])", 404), ""},
      {Answer::Json(R"({"error":"gone"})", 404), ""},
      {Answer::Json(R"({"ids":["d1"]})"), ""},
      {Answer::Json(R"(["d1",)"), ""},
      {Answer::Json("[]"), ""},
  };
  for (const auto& c : cases) {
    svc.On("GET", DocIdsPath("S1"), c.answer);
    // S2 is a surplus word; the loop after the cases proves that it was not looked up.
    auto r = Run({"search", "documents", "S1", "S2"});
    EXPECT_EQ(Body(r), c.printed) << c.answer.body << " " << c.answer.content_type;
    // An answer that cannot be used is passed over in silence: no ids on standard output and no
    // report on standard error.
    EXPECT_EQ(r.err, "");
  }
  for (const RecordedRequest& sent : svc.Requests()) EXPECT_EQ(sent.target, DocIdsPath("S1"));
}

// The argument count is checked before the action runs, so the missing id gives status 1 and a
// message without a request.
TEST_F(SearchTest, DocumentsNeedsASearchId) {
  auto r = Run({"search", "documents"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("requires at least 1 arg(s), only received 0"), std::string::npos);
  EXPECT_TRUE(svc.Requests().empty());
}

// Unlike "create", the shortcuts send their query without indentation and without customLimit. The
// bodies are compared as text, so the order of keys matters: bookpage puts recordingInfos ahead of
// excludeRelatedDocuments, instrument the other way round. The surplus words "extra" and "x" are
// dropped, while tag takes all its words.
TEST_F(SearchTest, ShortcutsSendCompactQueries) {
  struct Case {
    std::vector<std::string> args;
    std::string query;
  } cases[] = {
      {{"bookpage", "12", "34", "extra"},
       R"({"queryParams":{"recordingInfos":[{"book":"12","page":"34"}],"excludeRelatedDocuments":1}})"},
      {{"instrument", "N1"},
       R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[{"instrumentNumber":"N1","instrumentType":""}]}})"},
      {{"instrument", "N&1", "DEED"},
       R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[{"instrumentNumber":"N\u00261","instrumentType":"DEED"}]}})"},
      {{"tag", "A", "B C", "D&E"}, R"({"queryParams":{"tags":["A","B C","D\u0026E"],"excludeRelatedDocuments":1}})"},
      {{"instrumenttype", "DEED", "x"},
       R"({"queryParams":{"recordingInfos":[{"instrumentType":"DEED"}],"excludeRelatedDocuments":1}})"},
  };
  ScriptSearch(R"({"id":"S1"})");
  for (const auto& c : cases) {
    std::vector<std::string> args = {"search"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    svc.ClearRequests();
    EXPECT_EQ(Body(Run(args)), "d1\nd2\n") << c.args[0];
    EXPECT_EQ(Targets(), (std::vector<std::string>{"POST " + kSearches, "GET " + DocIdsPath("S1")}));
    EXPECT_EQ(svc.Requests()[0].body, c.query);

    // Second round with --searchid: the same search, but the run ends after the POST and the ids
    // are not fetched.
    svc.ClearRequests();
    args.push_back("--searchid");
    EXPECT_EQ(Body(Run(args)), "S1\n") << c.args[0];
    EXPECT_EQ(Targets(), std::vector<std::string>{"POST " + kSearches});
  }
}

// Each command gets one argument fewer than its minimum, two for bookpage and one for the others.
TEST_F(SearchTest, ShortcutsCheckTheirArguments) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"search", "bookpage", "12"},
                                               {"search", "instrument"}, {"search", "tag"},
                                               {"search", "instrumenttype"}}) {
    EXPECT_EQ(Run(args).status, 1) << args[1];
  }
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(SearchTest, JsonListsTheDocumentWrappersInOrder) {
  // The ids are out of alphabetical order, so a listing that sorted them would fail. The space in
  // "d2 x" checks that the id is percent-encoded in the document's path.
  ScriptSearch(R"({"id":"S1"})", Answer::Json(R"(["d2 x","d1"])"));
  svc.On("GET", "/indexing/document-groups/g1/documents/d1",
         Answer::Json(R"({"id":"d1","json":{"page":"34","book":"12","note":"A&B"}})"));
  // A document that cannot be had keeps its place in the array: its wrapper carries the id with a
  // null json rather than the error body.
  svc.On("GET", "/indexing/document-groups/g1/documents/d2%20x", Answer::Json(R"({"error":"none"})", 404));
  // The wrapper's inner keys come out sorted, book, note, page, although the service sent page
  // first, and the ampersand in the note is escaped.
  const std::string documents =
      json::Indent(R"([{"id":"d2 x","json":null},{"id":"d1","json":{"book":"12","note":"A\u0026B","page":"34"}}])") +
      "\n";
  svc.On("GET", DocIdsPath("S2"), Answer::Json(R"(["d2 x","d1"])"));
  EXPECT_EQ(Body(Run({"search", "documents", "S2", "--json"})), documents);
  EXPECT_EQ(Body(Run({"search", "tag", "A", "--json"})), documents);
  // --searchid wins over --json: the id is printed plainly, not as JSON.
  EXPECT_EQ(Body(Run({"search", "instrumenttype", "T", "--json", "--searchid"})), "S1\n");
  EXPECT_EQ(Body(Run({"search", "documents", "S2", "--json=false"})), "d2 x\nd1\n");

  svc.On("GET", DocIdsPath("S2"), Answer::Json("[]"));
  // Indenting the empty array yields "[]" and a newline, and the command adds a second one.
  EXPECT_EQ(Body(Run({"search", "documents", "S2", "--json"})), "[]\n\n");
}

// Every command that searches tells on standard output, ahead of what it prints, that the search
// got no answer; the requests after it go on, and their own reports go to standard error.
TEST_F(SearchTest, ASearchWithoutAnswerSaysSoOnStandardOutput) {
  const std::string line = "No response from tvane.test:443: the connection closed without an answer\n";
  svc.On("POST", kSearches, Answer::Drop());
  // A dropped search leaves the id empty, so commands that go on to list documents ask for this
  // path, and that request gets no answer either.
  svc.On("GET", DocIdsPath(""), Answer::Drop());
  svc.On("POST", kBatches, Answer::Json(R"({"id":"b1"})"));
  // Gives "document related" an instrument to search for; without one it would have no reason to
  // send the search whose failure is tested.
  svc.On("GET", "/indexing/document-groups/g1/documents/d1",
         Answer::Json(R"({"json":{"related":[{"instrumentNumber":"N1"}]}})"));
  // The line is expected once on standard output for the search itself. It appears on standard
  // error as well where the command goes on to fetch ids, since that second request is dropped
  // too. With --searchid or a batch no ids are fetched, so standard error stays empty.
  struct Case {
    std::vector<std::string> args;
    std::string printed;  // after the line
    std::string err;
  } cases[] = {
      {{"search", "create", "--tag", "A"}, "Search ID:\n\n", ""},
      {{"search", "create", "--tag", "A", "--batch", "B"}, "Batch ID:\nb1\n", ""},
      {{"search", "create", "--tag", "A", "--docids"}, "Document IDs:\n", line},
      {{"search", "tag", "A", "--searchid"}, "\n", ""},
      {{"search", "bookpage", "1", "2"}, "", line},
      {{"batch", "createfromtag", "A"}, "b1\n", ""},
      {{"document", "related", "d1"}, "", line},
  };
  for (const Case& c : cases) {
    const auto r = Run(c.args);
    // A search without an answer is reported but does not fail the run.
    EXPECT_EQ(r.status, 0) << c.args[1];
    // The line has to come first, ahead of headings such as "Search ID:", so the order of output
    // is checked along with its text.
    EXPECT_EQ(Body(r), line + c.printed) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err, c.err) << c.args[0] << " " << c.args[1];
  }
}

}  // namespace
