// The document commands: the document wrapper, assets delivered each way, the PDF in a temporary
// file and the viewer, versions and related documents.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Answer;
using testsupport::RunResult;
using testsupport::Sandbox;

const std::string kDocs = "/indexing/document-groups/g1/documents/";
// Bytes that any conversion would change: NUL, CR LF, high bytes, and no final line break.
const std::string kAssetBytes = std::string("%PDF-1.4\r\n\x00\xff\xfe body", 18);

// A regular expression matching the text literally.
std::string Literal(const std::string& text) {
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir)) files.push_back(e.path());
  return files;
}

class DocumentTest : public e2e::ServiceTest {
 protected:
  // Runs `document pdf D` with `open_flag` against a document whose PDF is p1, with a fake
  // xdg-open on PATH: a shell script that runs `before`, writes what `report` prints to a record
  // file, then runs `after`. Returns the run and the record, once the viewer has written it.
  std::pair<RunResult, std::string> RunWithViewer(const std::string& open_flag, const std::string& before,
                                                  const std::string& report, const std::string& after = "") {
    const fs::path bin = box.home() / "bin";
    fs::create_directories(bin);
    const std::string record = (box.home() / "viewer.txt").string();
    Sandbox::WriteFile(bin / "xdg-open", "#!/bin/sh\n" + before + "{ " + report + "; } > \"" + record +
                                             ".part\" && mv \"" + record + ".part\" \"" + record + "\"\n" + after);
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    svc.On("GET", kDocs + "D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
    svc.On("GET", kDocs + "D/assets/p1", Answer::Text(kAssetBytes, "application/pdf"));
    RunResult r = Run({"document", "pdf", "D", open_flag}, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {r, Sandbox::ReadFile(record)};
  }
};

struct WrapperCase {
  std::string name;
  Answer answer;
  std::string printed_json;  // the wrapper's "json" member as printed, after "  \"json\": "
};

class DocumentJsonTest : public DocumentTest, public testing::WithParamInterface<WrapperCase> {};

TEST_P(DocumentJsonTest, PrintsTheWrapper) {
  svc.On("GET", kDocs + "d1", GetParam().answer);
  RunResult r = Run({"document", "json", "d1"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r), "{\n  \"id\": \"d1\",\n  \"json\": " + GetParam().printed_json + "\n}\n\n");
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
  svc.On("GET", kDocs + "a%2Fb%20c", Answer::Json(R"({"json":{}})"));
  RunResult r = Run({"document", "json", "a/b c", "ignored"});
  EXPECT_EQ(e2e::Body(r), "{\n  \"id\": \"a/b c\",\n  \"json\": {}\n}\n\n");
  ASSERT_EQ(svc.Requests().size(), 1u);
  const auto req = svc.Requests()[0];
  EXPECT_EQ(req.method, "GET");
  EXPECT_EQ(req.target, kDocs + "a%2Fb%20c");
  EXPECT_EQ(req.Header("Authorization"), "Bearer tok");
  EXPECT_EQ(req.Header("Content-Type"), "application/json");
  EXPECT_EQ(req.body, "");

  r = box.Run({"document", "json", "X"});
  EXPECT_EQ(e2e::Body(r), "{\n  \"id\": \"X\",\n  \"json\": null\n}\n\n");
}

TEST_F(DocumentTest, JsonNeedsADocumentId) {
  RunResult r = Run({"document", "json"});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(svc.Requests().empty());
}

TEST_F(DocumentTest, AssetsAndVersionsPrintTheAnswerIndented) {
  svc.On("GET", kDocs + "d1/assets", Answer::Json(R"({"pdf":{"id":"p1"},"tiff":[1,2]})"));
  svc.On("GET", kDocs + "d1/versions", Answer::Json(R"([{"v":2},{"v":1}])"));
  EXPECT_EQ(e2e::Body(Run({"document", "assets", "d1"})),
            "{\n  \"pdf\": {\n    \"id\": \"p1\"\n  },\n  \"tiff\": [1, 2]\n}\n\n");
  EXPECT_EQ(e2e::Body(Run({"document", "versions", "d1"})),
            "[\n  {\n    \"v\": 2\n  },\n  {\n    \"v\": 1\n  }\n]\n\n");
  EXPECT_EQ(svc.Requests().size(), 2u);

  EXPECT_EQ(e2e::Body(box.Run({"document", "versions", "X"})), "\n");
  EXPECT_EQ(e2e::Body(box.Run({"document", "assets", "X"})), "\n");
}

struct AssetCase {
  std::string name;
  std::vector<std::string> flags;
  std::string out;       // standard output after the banner
  bool file_written;     // out.bin in the working directory holds the bytes
  bool temp_file;        // a "tvane<digits>" file in the temporary directory holds the bytes
};

class DocumentAssetTest : public DocumentTest, public testing::WithParamInterface<AssetCase> {};

TEST_P(DocumentAssetTest, Delivers) {
  svc.On("GET", kDocs + "d1/assets/a%201", Answer::Text(kAssetBytes, "application/pdf"));
  std::vector<std::string> args = {"document", "asset", "d1", "a 1"};
  args.insert(args.end(), GetParam().flags.begin(), GetParam().flags.end());
  RunResult r = Run(args);
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(svc.Requests().size(), 1u);
  EXPECT_EQ(svc.Requests()[0].target, kDocs + "d1/assets/a%201");

  fs::path out_file = box.work_dir() / "out.bin";
  EXPECT_EQ(fs::exists(out_file), GetParam().file_written);
  if (GetParam().file_written) {
    EXPECT_EQ(Sandbox::ReadFile(out_file), kAssetBytes);
    EXPECT_EQ(e2e::FileMode(out_file), 0644u);
  }
  std::vector<fs::path> temps = FilesIn(box.tmp_dir());
  if (!GetParam().temp_file) {
    EXPECT_TRUE(temps.empty());
    EXPECT_EQ(e2e::Body(r), GetParam().out);
    return;
  }
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_TRUE(std::regex_match(temps[0].filename().string(), std::regex("tvane[0-9]+")));
  EXPECT_EQ(Sandbox::ReadFile(temps[0]), kAssetBytes);
  EXPECT_EQ(e2e::FileMode(temps[0]), 0600u);
  EXPECT_EQ(e2e::Body(r), "No output specified, file written to: " + temps[0].string() + "\n");
}

const std::string kAssetBase64 = "JVBERi0xLjQNCgD//iBib2R5";

INSTANTIATE_TEST_SUITE_P(
    Flags, DocumentAssetTest,
    testing::Values(AssetCase{"Base64", {"--base64"}, kAssetBase64 + "\n", false, false},
                    AssetCase{"Base64FalseIsStillGiven", {"--base64=false"}, kAssetBase64 + "\n", false, false},
                    AssetCase{"Base64WinsOverBinaryAndFile", {"--file", "out.bin", "--binary", "--base64"},
                              kAssetBase64 + "\n", false, false},
                    AssetCase{"Binary", {"--binary=false"}, kAssetBytes + "\n", false, false},
                    AssetCase{"BinaryWinsOverFile", {"--file", "out.bin", "--binary"}, kAssetBytes + "\n", false,
                              false},
                    AssetCase{"File", {"--file", "out.bin"}, "", true, false},
                    AssetCase{"EmptyFileNameMeansTemporaryFile", {"--file", ""}, "", false, true},
                    AssetCase{"NoFlagMeansTemporaryFile", {}, "", false, true}),
    [](const testing::TestParamInfo<AssetCase>& info) { return info.param.name; });

TEST_F(DocumentTest, AssetFileThatCannotBeOpened) {
  svc.On("GET", kDocs + "d1/assets/a1", Answer::Text(kAssetBytes, "application/pdf"));
  RunResult r = Run({"document", "asset", "d1", "a1", "--file", "missing/out.bin"});
  EXPECT_EQ(e2e::Body(r), "open missing/out.bin: no such file or directory\n");
  EXPECT_FALSE(fs::exists(box.work_dir() / "missing"));
}

TEST_F(DocumentTest, AssetWithoutAnswerAndTooFewArguments) {
  EXPECT_EQ(e2e::Body(box.Run({"document", "asset", "d1", "a1", "--base64"})), "\n");
  EXPECT_EQ(Run({"document", "asset", "d1"}).status, 1);
}

TEST_F(DocumentTest, PdfSavedToATemporaryFileNamedAfterTheDocument) {
  svc.On("GET", kDocs + "D-7/assets", Answer::Json(R"({"tiff":{"id":"t1"},"pdf":{"id":"p 1"}})"));
  svc.On("GET", kDocs + "D-7/assets/p%201", Answer::Text(kAssetBytes, "application/pdf"));
  RunResult r = Run({"document", "pdf", "D-7"});
  std::vector<fs::path> temps = FilesIn(box.tmp_dir());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_TRUE(std::regex_match(temps[0].filename().string(), std::regex(R"(D-7\.[0-9]+\.pdf)")));
  EXPECT_EQ(Sandbox::ReadFile(temps[0]), kAssetBytes);
  EXPECT_EQ(e2e::Body(r), "PDF saved to: " + temps[0].string() + "\n");
  EXPECT_EQ(svc.Requests().size(), 2u);
}

TEST_F(DocumentTest, PdfWithoutAnswer) {
  svc.On("GET", kDocs + "D/assets", Answer::Json(""));
  EXPECT_EQ(e2e::Body(Run({"document", "pdf", "D"})), "There are no assets associated with this document\n");
  EXPECT_EQ(e2e::Body(box.Run({"document", "pdf", "D"})), "There are no assets associated with this document\n");
  EXPECT_TRUE(FilesIn(box.tmp_dir()).empty());
}

TEST_F(DocumentTest, PdfWithoutPdfIdFetchesNothingMore) {
  svc.On("GET", kDocs + "D/assets", Answer::Json(R"({"error":"no such document"})", 404));
  svc.On("GET", kDocs + "E/assets", Answer::Json(R"({"pdf":{"id":""},"tiff":{"id":"t1"}})"));
  EXPECT_EQ(e2e::Body(Run({"document", "pdf", "D", "--open"})),
            "This document has no PDF asset\n{\n  \"error\": \"no such document\"\n}\n\n");
  EXPECT_EQ(e2e::Body(Run({"document", "pdf", "E"})),
            "This document has no PDF asset\n{\n  \"pdf\": {\n    \"id\": \"\"\n  },\n"
            "  \"tiff\": {\n    \"id\": \"t1\"\n  }\n}\n\n");
  EXPECT_EQ(svc.Requests().size(), 2u);
  EXPECT_TRUE(FilesIn(box.tmp_dir()).empty());
}

TEST_F(DocumentTest, PdfOpenStartsTheViewerWithTheFileUrl) {
  const auto [r, record] = RunWithViewer("--open=false", "", "printf '%s|' \"$#\" \"$@\"");
  std::vector<fs::path> temps = FilesIn(box.tmp_dir());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(e2e::Body(r), "PDF saved to: " + temps[0].string() + "\n");
  EXPECT_EQ(record, "1|file://" + temps[0].string() + "|");
}

// The viewer is left to itself: in a session of its own, with its standard streams on /dev/null
// and none of tvane's connections, so that a caller reading tvane's output
// (x=$(tvane document pdf D --open)) is not held until the viewer exits, nor gets its chatter.
TEST_F(DocumentTest, PdfViewerRunsApartFromTheCaller) {
  const auto [r, record] = RunWithViewer("--open",
                                         "echo 'viewer on stdout'\n"
                                         "echo 'viewer on stderr' >&2\n"
                                         "set -- $(cat /proc/$$/stat)\n"
                                         "streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2)\n"
                                         "sockets=$(ls -l /proc/$$/fd | grep -c socket:)\n",
                                         "echo \"$1 $6\" $streams $sockets", "exec sleep 3\n");
  std::vector<fs::path> temps = FilesIn(box.tmp_dir());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(e2e::Body(r), "PDF saved to: " + temps[0].string() + "\n");
  EXPECT_EQ(r.err, "");
  std::istringstream seen(record);
  std::string pid, session, in, out, err, sockets;
  seen >> pid >> session >> in >> out >> err >> sockets;
  EXPECT_EQ(session, pid) << "the viewer leads a session of its own";
  EXPECT_EQ(in + " " + out + " " + err, "/dev/null /dev/null /dev/null");
  EXPECT_EQ(sockets, "0") << "the viewer holds none of tvane's connections";
}

TEST_F(DocumentTest, PdfOpenWithoutAViewer) {
  fs::path empty = box.home() / "empty";
  fs::create_directory(empty);
  svc.On("GET", kDocs + "D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
  svc.On("GET", kDocs + "D/assets/p1", Answer::Text(kAssetBytes, "application/pdf"));
  RunResult r = Run({"document", "pdf", "D", "--open"}, {{"PATH", empty.string()}});
  std::vector<fs::path> temps = FilesIn(box.tmp_dir());
  ASSERT_EQ(temps.size(), 1u);
  EXPECT_EQ(e2e::Body(r), "PDF saved to: " + temps[0].string() + "\nstart xdg-open: no such file or directory\n");
}

TEST_F(DocumentTest, TemporaryFileThatCannotBeCreated) {
  svc.On("GET", kDocs + "a%2Fb/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
  svc.On("GET", kDocs + "a%2Fb/assets/p1", Answer::Text(kAssetBytes, "application/pdf"));
  svc.On("GET", kDocs + "D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
  svc.On("GET", kDocs + "D/assets/p1", Answer::Text(kAssetBytes, "application/pdf"));
  svc.On("GET", kDocs + "D/assets/a1", Answer::Text(kAssetBytes, "application/pdf"));
  fs::create_directory(box.tmp_dir() / "a");

  EXPECT_EQ(e2e::Body(Run({"document", "pdf", "a/b", "--open"})),
            "open " + box.tmp_dir().string() + "/a/b.*.pdf: invalid argument\n");
  EXPECT_TRUE(fs::is_empty(box.tmp_dir() / "a"));

  std::string missing = (box.home() / "no-tmp").string();
  std::regex pdf_error("open " + Literal(missing) + R"(/D\.[0-9]+\.pdf: no such file or directory\n)");
  EXPECT_TRUE(std::regex_match(e2e::Body(Run({"document", "pdf", "D"}, {{"TMPDIR", missing}})), pdf_error));
  std::regex asset_error("open " + Literal(missing) + R"(/tvane[0-9]+: no such file or directory\n)");
  EXPECT_TRUE(std::regex_match(e2e::Body(Run({"document", "asset", "D", "a1"}, {{"TMPDIR", missing}})),
                               asset_error));
}

struct RelatedCase {
  std::string name;
  Answer document;    // the service's answer for the document
  std::string query;  // the search body that must be posted; "" when no search may be sent
};

class DocumentRelatedTest : public DocumentTest, public testing::WithParamInterface<RelatedCase> {};

TEST_P(DocumentRelatedTest, SearchesForTheRelatedInstruments) {
  const std::string searches = "/api/document-groups/g1/searches/";
  svc.On("GET", kDocs + "d1", GetParam().document);
  svc.On("POST", searches, Answer::Json(R"({"id":"s 1"})"));
  svc.On("GET", searches + "s%201/document-ids/", Answer::Json(R"(["d2","d3"])"));
  RunResult r = Run({"document", "related", "d1"});
  EXPECT_EQ(r.status, 0);
  std::vector<testsupport::RecordedRequest> posted = svc.RequestsTo(searches);
  if (GetParam().query.empty()) {
    // Nothing related: no search with empty criteria, which would list the whole group.
    EXPECT_EQ(e2e::Body(r), "");
    EXPECT_TRUE(posted.empty());
    EXPECT_EQ(svc.Requests().size(), 1u);
    return;
  }
  EXPECT_EQ(e2e::Body(r), "d2\nd3\n");
  ASSERT_EQ(posted.size(), 1u);
  EXPECT_EQ(posted[0].method, "POST");
  EXPECT_EQ(posted[0].body, GetParam().query);
  EXPECT_EQ(svc.Requests().size(), 3u);
}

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

TEST_F(DocumentTest, RelatedPrintsNothingWhenTheIdsCannotBeRead) {
  const std::string searches = "/api/document-groups/g1/searches/";
  svc.On("GET", kDocs + "d1", Answer::Json(R"({"json":{"related":[{"instrumentNumber":"N1"}]}})"));
  svc.On("POST", searches, Answer::Json(R"({"id":"s1"})"));
  svc.On("GET", searches + "s1/document-ids/", Answer::Text(R"(["d2"])", "text/plain"));
  EXPECT_EQ(e2e::Body(Run({"document", "related", "d1"})), "");
  svc.On("GET", searches + "s1/document-ids/", Answer::Json("[]"));
  EXPECT_EQ(e2e::Body(Run({"document", "related", "d1"})), "");
  EXPECT_EQ(svc.RequestsTo(searches).size(), 2u);
}

}  // namespace
