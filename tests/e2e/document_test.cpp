// The document commands that write files or start programs: assets delivered each way, the PDF
// in a temporary file and the viewer. What the other document commands print is tested
// in-process (src/cmd/document_test.cpp).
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

// Runs tvane's document commands in a sandbox and checks what they leave behind. A test first
// gives svc its canned answers by method and path, then starts the run, and afterwards looks at
// the output after the banner, the requests svc recorded and the files in the working and
// temporary directories. The temporary directory has to start empty, because a single entry in it
// is taken as the file the command made. Tests that need a running viewer go through
// RunWithViewer, which puts a shell script in place of xdg-open and reads back its record.
const std::string kDocs = "/indexing/document-groups/g1/documents/";
// Bytes that any conversion would change: NUL, CR LF, high bytes, and no final line break.
const std::string kAssetBytes = std::string("%PDF-1.4\r\n\x00\xff\xfe body", 18);

// A regular expression matching the text literally.
std::string Literal(const std::string& text) {
  // $& stands for the matched character, so each special one gets a backslash before it: a.b
  // becomes a\.b, whose point matches only a point.
  return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// Lists one level, in no fixed order, so callers check that there is exactly one entry before they
// use the first.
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
    // The script writes a .part file and renames it, so the record appears under its final name
    // only when complete. The braces run the report in the script's own shell, where it sees the
    // variables and positional parameters that `before` has set.
    Sandbox::WriteFile(bin / "xdg-open", "#!/bin/sh\n" + before + "{ " + report + "; } > \"" + record +
                                             ".part\" && mv \"" + record + ".part\" \"" + record + "\"\n" + after);
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    svc.On("GET", kDocs + "D/assets", Answer::Json(R"({"pdf":{"id":"p1"}})"));
    svc.On("GET", kDocs + "D/assets/p1", Answer::Text(kAssetBytes, "application/pdf"));
    RunResult r = Run({"document", "pdf", "D", open_flag}, {{"PATH", bin.string() + ":/usr/bin:/bin"}});
    // tvane may exit before the viewer has written its record, so wait for it, up to 100 times 50
    // ms or about 5 seconds.
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return {r, Sandbox::ReadFile(record)};
  }
};

// One set of flags and where the asset must end up. With temp_file set, out is not compared, since
// the message then holds a file name known only after the run.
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

// kAssetBytes in the standard alphabet: 18 bytes make six groups of three, so 24 characters and no
// padding. The bytes 0a 00 ff become CgD/, where the URL-safe alphabet would end in an underscore.
const std::string kAssetBase64 = "JVBERi0xLjQNCgD//iBib2R5";

// The switches count by being given, whatever their value, so --base64=false still selects Base64.
// --base64 wins over --binary, and --binary over --file; an empty file name is the same as no
// flag.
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
  // The error must repeat the name as it was typed, and the missing directory must not be created.
  RunResult r = Run({"document", "asset", "d1", "a1", "--file", "missing/out.bin"});
  EXPECT_EQ(e2e::Body(r), "open missing/out.bin: no such file or directory\n");
  EXPECT_FALSE(fs::exists(box.work_dir() / "missing"));
}

TEST_F(DocumentTest, PdfSavedToATemporaryFileNamedAfterTheDocument) {
  // The tiff entry comes first, so the PDF has to be found by its key and not its position, and
  // its id must be encoded for the second request.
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
  // Calls box.Run directly, without the service, token and document group that ServiceTest::Run
  // passes; the message must be the same as for an empty answer.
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
  // Both runs together: one asset list each, so neither a missing nor an empty id led to a second
  // request.
  EXPECT_EQ(svc.Requests().size(), 2u);
  EXPECT_TRUE(FilesIn(box.tmp_dir()).empty());
}

TEST_F(DocumentTest, PdfOpenStartsTheViewerWithTheFileUrl) {
  // printf repeats its format for each argument, so the record is the argument count followed by
  // the arguments. --open=false still starts the viewer, as the flag counts by being given.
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
  // Streams and sockets are looked up before the report, because inside it standard output already
  // goes to the record file. `set --` splits the stat line at blanks, making $1 the process id and
  // $6 the session id; this relies on the process name, the second field, having no blank. The
  // closing sleep keeps the viewer alive after its record is complete.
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
  // $streams is unquoted in the script, so its three names arrive as separate words; grep -c
  // prints 0 when nothing matches, so the last field is there too.
  seen >> pid >> session >> in >> out >> err >> sockets;
  EXPECT_EQ(session, pid) << "the viewer leads a session of its own";
  EXPECT_EQ(in + " " + out + " " + err, "/dev/null /dev/null /dev/null");
  EXPECT_EQ(sockets, "0") << "the viewer holds none of tvane's connections";
}

TEST_F(DocumentTest, PdfOpenWithoutAViewer) {
  // With only this empty directory on PATH, an xdg-open installed on the test machine cannot be
  // found.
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
  // With this directory in place a file named a/b.1.pdf could be created, so finding it empty
  // afterwards shows that the slash in the id was refused.
  fs::create_directory(box.tmp_dir() / "a");

  EXPECT_EQ(e2e::Body(Run({"document", "pdf", "a/b", "--open"})),
            "open " + box.tmp_dir().string() + "/a/b.*.pdf: invalid argument\n");
  EXPECT_TRUE(fs::is_empty(box.tmp_dir() / "a"));

  std::string missing = (box.home() / "no-tmp").string();
  // Here a number is already in the name when the open fails, so the message is matched by a
  // pattern, with the directory taken literally.
  std::regex pdf_error("open " + Literal(missing) + R"(/D\.[0-9]+\.pdf: no such file or directory\n)");
  EXPECT_TRUE(std::regex_match(e2e::Body(Run({"document", "pdf", "D"}, {{"TMPDIR", missing}})), pdf_error));
  std::regex asset_error("open " + Literal(missing) + R"(/tvane[0-9]+: no such file or directory\n)");
  EXPECT_TRUE(std::regex_match(e2e::Body(Run({"document", "asset", "D", "a1"}, {{"TMPDIR", missing}})),
                               asset_error));
}

}  // namespace
