// The document commands that print, run in-process against the in-memory indexing and portal
// services: the document wrapper, assets and versions, an asset without answer, and related
// documents.
#include <gtest/gtest.h>

#include "support/in_process.h"

namespace {

using testsupport::Answer;
using testsupport::RunResult;

// Target prefix of the document requests; the tests append the id in its percent-encoded form.
const std::string kDocs = "/indexing/document-groups/g1/documents/";

using DocumentTest = testsupport::CommandTest;

struct WrapperCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  std::string name;
  Answer answer;
  std::string printed_json;  // the wrapper's "json" member as printed, after "  \"json\": "
};

class DocumentJsonTest : public DocumentTest, public testing::WithParamInterface<WrapperCase> {};

// Runs each answer through the json command. Error statuses such as 404 and 502 still exit with 0
// and print a wrapper, its "json" member null when the answer has none to give.
TEST_P(DocumentJsonTest, PrintsTheWrapper) {
  svc.On("GET", kDocs + "d1", GetParam().answer);
  RunResult r = Run({"document", "json", "d1"});
  EXPECT_EQ(r.status, 0);
  // The id must be the one asked for, even where the answer carries another. The wrapper ends in a
  // line feed of its own and the command adds a second.
  EXPECT_EQ(Body(r), "{\n  \"id\": \"d1\",\n  \"json\": " + GetParam().printed_json + "\n}\n\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentJsonTest,
    testing::Values(
        WrapperCase{"SortedAtEveryDepthIdFromTheCaller",
                    Answer::Json(R"({"id":"other","json":{"page":"34","book":"12",)"
                                 R"("parties":[{"name":"SMITH","age":3,"aka":{"z":1,"a":[2,{"y":0,"x":1}]}}]}})"),
                    "{\n    \"book\": \"12\",\n    \"page\": \"34\",\n    \"parties\": [\n      {\n"
                    "        \"age\": 3,\n        \"aka\": {\n          \"a\": [\n            2,\n"
                    "            {\n              \"x\": 1,\n              \"y\": 0\n            }\n"
                    "          ],\n          \"z\": 1\n        },\n        \"name\": \"SMITH\"\n      }\n"
                    "    ]\n  }"},
        WrapperCase{"NoJsonMember", Answer::Json(R"({"id":"d1","error":"not found"})", 404), "null"},
        WrapperCase{"AnswerNotJson", Answer::Text("<html>Bad Gateway</html>", "text/html", 502), "null"},
        WrapperCase{"EmptyAnswer", Answer::Json(""), "null"},
        WrapperCase{"StringIsNotParsed", Answer::Json(R"({"json":"{\"a\":1} A&B <c>"})"),
                    R"("{\"a\":1} A\u0026B \u003cc\u003e")"},
        WrapperCase{"PlainStringKeepsItsCharacters", Answer::Json(R"({"json":"A&B <c>"})"), R"("A&B <c>")"},
        WrapperCase{"EscapesInsideContainers",
                    Answer::Json("{\"json\":{\"t\":\"A&B <c>\\u2028\",\"u\":[\"\xc3\xa9\\u00e9\",\"\xff\"]}}"),
                    "{\n    \"t\": \"A\\u0026B \\u003cc\\u003e\\u2028\",\n"
                    "    \"u\": [\"\xc3\xa9\xc3\xa9\", \"\\ufffd\"]\n  }"},
        WrapperCase{"NumbersInBothNotations",
                    Answer::Json(R"({"json":{"a":1.5e3,"b":1e21,"c":1e-7,"d":0.000001,"e":-0.50,)"
                                 R"("f":123456789012345678901234567890}})"),
                    "{\n    \"a\": 1500,\n    \"b\": 1e+21,\n    \"c\": 1e-7,\n    \"d\": 0.000001,\n"
                    "    \"e\": -0.5,\n    \"f\": 123456789012345678901234567890\n  }"},
        WrapperCase{"NumbersBeyondADoubleKeptAsWritten",
                    Answer::Json(R"({"json":{"c":"kept","b":1e999,"a":[-1E+400,2.50]}})"),
                    "{\n    \"a\": [-1E+400, 2.5],\n    \"b\": 1e999,\n    \"c\": \"kept\"\n  }"},
        WrapperCase{"NumberBeyondADoubleAlone", Answer::Json(R"({"json":-1e999})"), "-1e999"},
        WrapperCase{"NumberAloneIsPlain", Answer::Json(R"({"json":1e21})"), "1000000000000000000000"},
        WrapperCase{"BigIntegerAloneIsExact", Answer::Json(R"({"json":9007199254740993})"), "9007199254740993"},
        WrapperCase{"LastOfDuplicateNames", Answer::Json(R"({"json":{"b":1,"a":1,"b":{"c":2}}})"),
                    "{\n    \"a\": 1,\n    \"b\": {\n      \"c\": 2\n    }\n  }"}),
    [](const testing::TestParamInfo<WrapperCase>& info) { return info.param.name; });

TEST_F(DocumentTest, JsonRequestAndUnreachableService) {
  // The slash and the blank must be encoded, or the id would split into two path segments.
  svc.On("GET", kDocs + "a%2Fb%20c", Answer::Json(R"({"json":{}})"));
  // The surplus argument is accepted and leaves the request as it is.
  RunResult r = Run({"document", "json", "a/b c", "ignored"});
  EXPECT_EQ(Body(r), "{\n  \"id\": \"a/b c\",\n  \"json\": {}\n}\n\n");
  // ASSERT rather than EXPECT, since the next line indexes the first request.
  ASSERT_EQ(svc.Requests().size(), 1u);
  const auto req = svc.Requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, kDocs + "a%2Fb%20c");
  EXPECT_EQ(req.Header("Authorization"), "Bearer tok");
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");

  // A dropped connection gives the same null wrapper as an answer without the member.
  svc.On("GET", kDocs + "X", Answer::Drop());
  r = Run({"document", "json", "X"});
  EXPECT_EQ(Body(r), "{\n  \"id\": \"X\",\n  \"json\": null\n}\n\n");
}

TEST_F(DocumentTest, JsonNeedsADocumentId) {
  // Refused with status 1 before any request goes out.
  RunResult r = Run({"document", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(DocumentTest, AssetsAndVersionsPrintTheAnswerIndented) {
  svc.On("GET", kDocs + "d1/assets", Answer::Json(R"({"pdf":{"id":"p1"},"tiff":[1,2]})"));
  svc.On("GET", kDocs + "d1/versions", Answer::Json(R"([{"v":2},{"v":1}])"));
  // An array of plain numbers stays on one line; the versions below, an array of objects, are
  // spread out.
  EXPECT_EQ(Body(Run({"document", "assets", "d1"})),
            "{\n  \"pdf\": {\n    \"id\": \"p1\"\n  },\n  \"tiff\": [1, 2]\n}\n\n");
  EXPECT_EQ(Body(Run({"document", "versions", "d1"})),
            "[\n  {\n    \"v\": 2\n  },\n  {\n    \"v\": 1\n  }\n]\n\n");
  EXPECT_EQ(svc.Requests().size(), 2u);

  // Without an answer the text is empty, so only the line feed added by the command remains.
  svc.SetDefault(Answer::Drop());
  EXPECT_EQ(Body(Run({"document", "versions", "X"})), "\n");
  EXPECT_EQ(Body(Run({"document", "assets", "X"})), "\n");
}

TEST_F(DocumentTest, AssetWithoutAnswerAndTooFewArguments) {
  svc.SetDefault(Answer::Drop());
  // The base64 form of no bytes is empty, which again leaves just the line feed.
  EXPECT_EQ(Body(Run({"document", "asset", "d1", "a1", "--base64"})), "\n");
  // The asset command needs both a document id and an asset id.
  EXPECT_EQ(Run({"document", "asset", "d1"}).status, 1);
}

struct RelatedCase {
  // Used as the test name's suffix, under the same limits as in WrapperCase.
  std::string name;
  Answer document;    // the service's answer for the document
  std::string query;  // the search body that must be posted; "" when no search may be sent
};

class DocumentRelatedTest : public DocumentTest, public testing::WithParamInterface<RelatedCase> {};

// Follows the chain of requests: the document is read, its related instruments are posted as a
// search, and the id of that search leads to the document ids printed one a line.
TEST_P(DocumentRelatedTest, SearchesForTheRelatedInstruments) {
  const std::string searches = "/api/document-groups/g1/searches/";
  svc.On("GET", kDocs + "d1", GetParam().document);
  svc.On("POST", searches, Answer::Json(R"({"id":"s 1"})"));
  // The search id "s 1" from the previous answer must come back encoded as s%201.
  svc.On("GET", searches + "s%201/document-ids/", Answer::Json(R"(["d2","d3"])"));
  RunResult r = Run({"document", "related", "d1"});
  EXPECT_EQ(r.status, 0);
  std::vector<testsupport::RecordedRequest> posted = svc.RequestsTo(searches);
  if (GetParam().query.empty()) {
    // Nothing related: no search with empty criteria, which would list the whole group.
    EXPECT_EQ(Body(r), "");
    EXPECT_TRUE(posted.empty());
    // The one request is the read of the document itself.
    EXPECT_EQ(svc.Requests().size(), 1u);
    return;
  }
  EXPECT_EQ(Body(r), "d2\nd3\n");
  // Counts only the post, although the request for the ids lies under the same path. It also
  // guards the indexing below.
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].method, "POST");
  EXPECT_EQ(posted[0].body, GetParam().query);
  // The document, the search and the ids of its result.
  EXPECT_EQ(svc.Requests().size(), 3u);
}

// Each array element becomes one recordingInfos entry with both members as strings: the number 42
// turns into "42", a missing type into "", and other members such as note are dropped. An element
// that is not an object still yields an entry, with both members empty. An object in place of the
// array counts as nothing related, so no search is sent.
INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentRelatedTest,
    testing::Values(
        RelatedCase{"TwoInstrumentsInOrderOneWithoutType",
                    Answer::Json(R"({"json":{"related":[{"instrumentType":"T1","instrumentNumber":"N1"},)"
                                 R"({"instrumentNumber":42,"note":"x"}]}})"),
                    R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[)"
                    R"({"instrumentNumber":"N1","instrumentType":"T1"},{"instrumentNumber":"42","instrumentType":""}]}})"},
        RelatedCase{"ElementThatIsNotAnObject", Answer::Json(R"({"json":{"related":["N9"]}})"),
                    R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[)"
                    R"({"instrumentNumber":"","instrumentType":""}]}})"},
        RelatedCase{"NumberBeyondADoubleElsewhere",
                    Answer::Json(R"({"json":{"area":1e999,"related":[{"instrumentNumber":"N1","instrumentType":"T1"}]}})"),
                    R"({"queryParams":{"excludeRelatedDocuments":1,"recordingInfos":[)"
                    R"({"instrumentNumber":"N1","instrumentType":"T1"}]}})"},
        RelatedCase{"EmptyRelated", Answer::Json(R"({"json":{"related":[]}})"), ""},
        RelatedCase{"RelatedNotAnArray", Answer::Json(R"({"json":{"related":{"instrumentNumber":"N1"}}})"), ""},
        RelatedCase{"NoRelated", Answer::Json(R"({"json":{"book":"1"}})"), ""},
        RelatedCase{"DocumentUnknown", Answer::Json(R"({"error":"not found"})", 404), ""},
        RelatedCase{"DocumentNotJson", Answer::Text("<html>Bad Gateway</html>", "text/html", 502), ""},
        RelatedCase{"NoAnswerForTheDocument", Answer::Drop(), ""}),
    [](const testing::TestParamInfo<RelatedCase>& info) { return info.param.name; });

// Covers two ways a search can end without ids, both of which must print nothing.
TEST_F(DocumentTest, RelatedPrintsNothingWhenTheIdsCannotBeRead) {
  const std::string searches = "/api/document-groups/g1/searches/";
  svc.On("GET", kDocs + "d1", Answer::Json(R"({"json":{"related":[{"instrumentNumber":"N1"}]}})"));
  svc.On("POST", searches, Answer::Json(R"({"id":"s1"})"));
  // The body is a valid list, but its text/plain type keeps it from being read as one.
  svc.On("GET", searches + "s1/document-ids/", Answer::Text(R"(["d2"])", "text/plain"));
  EXPECT_EQ(Body(Run({"document", "related", "d1"})), "");
  // The second run gets proper JSON whose list is empty.
  svc.On("GET", searches + "s1/document-ids/", Answer::Json("[]"));
  EXPECT_EQ(Body(Run({"document", "related", "d1"})), "");
  // One search posted per run: the second does not reuse the first one's result.
  EXPECT_EQ(svc.RequestsTo(searches).size(), 2u);
}

}  // namespace
