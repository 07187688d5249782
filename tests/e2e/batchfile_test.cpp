// The local batch-file commands: info, find and find --replace, on fixture batch files.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "e2e.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Sandbox;

// The fixtures stay in the source tree and are read from there; tests that replace values work on
// a copy in their sandbox, so the expected texts can be built from the fixture itself.
const fs::path kData = fs::path(TVANE_SOURCE_DIR) / "tests" / "e2e" / "data";

// The batch file that batch export would write for a batch of 12 documents, three of whose ids
// start with bd6261f1.
std::string Batch12() { return Sandbox::ReadFile(kData / "batch_12.json"); }

// One document of batch_12.json as it stands in the file, from its "{" to its "}".
std::string Document(const std::string& id, const char* completed, int n, const char* type) {
  // Adding 100 keeps the number at three digits for documents 1 to 12, so n = 9 gives instrument
  // number "2019-000109" and book 409.
  std::string number = std::to_string(100 + n);
  // The line breaks and indentation belong to the expected value: find prints a matched document
  // as it stands in the file, so a change to the layout of batch_12.json has to be made here too.
  return "{\n      \"id\": \"" + id + "\",\n      \"completed\": " + completed +
         ",\n      \"json\": {\n        \"instrumentNumber\": \"2019-000" + number +
         "\",\n        \"instrumentType\": \"" + type + "\",\n        \"book\": " + std::to_string(400 + n) +
         ",\n        \"grantors\": [\"SMITH JOHN\", \"SMITH MARY\"]\n      }\n    }";
}

// These three are listed in file order, the order in which a query for all matches prints them.
const std::string kDoc1 = Document("bd6261f1-0c1a-4e5e-9d11-000000000001", "true", 1, "DOT");
const std::string kDoc3 = Document("bd6261f1-77aa-4c3b-b2f0-000000000003", "true", 3, "WD");
const std::string kDoc9 = Document("bd6261f1-ffff-4eee-addd-000000000009", "true", 9, "WD");

// Replaces the one occurrence of from in text.
std::string With(std::string text, const std::string& from, const std::string& to) {
  // Just the first occurrence is replaced, so from has to be unique in text, as "\"book\": 401" is
  // in the fixture. When it is absent the expectation fails and the text comes back unchanged,
  // which lets the test run on and report its own comparison as well.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

TEST(BatchfileInfo, PrintsIdNameAndDocumentCount) {
  Sandbox box;
  auto r = box.Run({"batchfile", "info", (kData / "batch_12.json").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(e2e::Body(r),
            "Batch ID: 5e0b2f6a-3c4d-4e8f-9a1b-2c3d4e5f6a7b\nBatch Name: Smith Addition 2019\nDocument Count: 12\n");
}

TEST(BatchfileInfo, PrintsOnlyTheMembersThatArePresent) {
  struct Case {
    std::string file;
    std::string out;
  };
  // A member that exists gets its line even when it has no usable value: a null id leaves the text
  // empty, and documents that are an object leave the count empty, while an empty array counts 0.
  // A missing member gets no line. Text that is not JSON, or an array at the top, prints nothing,
  // since the members are looked up in a top-level object.
  const std::vector<Case> cases = {
      {R"({"name": "n", "documents": {"a": 1}})", "Batch Name: n\nDocument Count: \n"},
      {R"({"id": null, "name": 7, "documents": []})", "Batch ID: \nBatch Name: 7\nDocument Count: 0\n"},
      {R"({"other": 1})", ""},
      {"not json at all", ""},
      {R"([{"id": "x"}])", ""},
  };
  Sandbox box;
  for (const Case& c : cases) {
    Sandbox::WriteFile(box.work_dir() / "b.json", c.file);
    EXPECT_EQ(e2e::Body(box.Run({"batchfile", "info", "b.json"})), c.out) << c.file;
  }
}

// Both commands report a file that cannot be opened in the same words, with the path as it was
// given.
TEST(BatchfileInfo, UnreadableFilePrintsTheFailure) {
  Sandbox box;
  EXPECT_EQ(e2e::Body(box.Run({"batchfile", "info", "missing.json"})),
            "open missing.json: no such file or directory\n");
  EXPECT_EQ(e2e::Body(box.Run({"batchfile", "find", "missing.json", "id"})),
            "open missing.json: no such file or directory\n");
}

TEST(BatchfileFind, PrintsThePathAndTheTextFormOfItsValue) {
  struct Case {
    std::string path;
    std::string out;  // empty: nothing printed
  };
  // A lone # counts the elements, and # followed by a member gathers that member from each
  // element. A query ending in # gives all matches as a list, [] when there are none; without that
  // # it gives the first match, and no line at all when there is none. Gathered lists are joined
  // with a bare comma, while a value standing in the file keeps its own spacing, as the grantors
  // show. An existing empty string still prints its path.
  const std::vector<Case> cases = {
      {"documents.#", "documents.#: 12\n"},
      {"documents.#.id",
       "documents.#.id: [\"bd6261f1-0c1a-4e5e-9d11-000000000001\",\"7f3a90c2-5b1e-4f0a-8a6d-000000000002\","
       "\"bd6261f1-77aa-4c3b-b2f0-000000000003\",\"0a1b2c3d-4e5f-4a6b-8c7d-000000000004\","
       "\"e5d4c3b2-a190-4f8e-9d7c-000000000005\",\"bd6261f2-0000-4000-8000-000000000006\","
       "\"9a8b7c6d-5e4f-4a3b-9c2d-000000000007\",\"11223344-5566-4778-8899-000000000008\","
       "\"bd6261f1-ffff-4eee-addd-000000000009\",\"c0ffee00-1234-4567-89ab-000000000010\","
       "\"deadbeef-0000-4111-9222-000000000011\",\"5ca1ab1e-9999-4888-8777-000000000012\"]\n"},
      // The help's query, all matches and first match.
      {R"(documents.#(id%"bd6261f1*")#)", "documents.#(id%\"bd6261f1*\")#: [" + kDoc1 + "," + kDoc3 + "," + kDoc9 + "]\n"},
      {R"(documents.#(id%"bd6261f1*"))", "documents.#(id%\"bd6261f1*\"): " + kDoc1 + "\n"},
      {R"(documents.#(id%"ffffffff*")#)", "documents.#(id%\"ffffffff*\")#: []\n"},
      {R"(documents.#(id%"ffffffff*"))", ""},
      {"documents.#(json.book>=410)#.json.instrumentNumber",
       "documents.#(json.book>=410)#.json.instrumentNumber: [\"2019-000110\",\"2019-000111\",\"2019-000112\"]\n"},
      {"documents.1.completed", "documents.1.completed: false\n"},
      {"documents.0.json.grantors", "documents.0.json.grantors: [\"SMITH JOHN\", \"SMITH MARY\"]\n"},
      {"meta", "meta: {\n    \"source.file\": \"smith-2019.json\",\n    \"note\": \"\"\n  }\n"},
      {"meta.note", "meta.note: \n"},
      {R"(meta.source\.file)", "meta.source\\.file: smith-2019.json\n"},
      {"meta.source.file", ""},
      {"Name", ""},
      {"documents.12", ""},
  };
  Sandbox box;
  for (const Case& c : cases) {
    auto r = box.Run({"batchfile", "find", (kData / "batch_12.json").string(), c.path});
    // Finding nothing is no failure: the cases with empty output end with status 0 too.
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(e2e::Body(r), c.out) << c.path;
  }
}

// A batch file of some megabytes, whose documents are read by one forward walk and whose second
// half is read on a thread of its own, prints what its documents hold, in their order.
TEST(BatchfileFind, LargeFilePrintsItsDocumentsInOrder) {
  Sandbox box;
  std::string text = "{\"id\":\"big\",\"documents\":[";
  std::string ids, names, matches, books;
  for (int d = 0; d < 30000; ++d) {
    const std::string n = std::to_string(d);
    // Every seventh document carries the prefix that the query looks for, starting with document
    // 0, so the matches are spread over the whole file and lie in both halves: 4286 of the 30000.
    const std::string id = (d % 7 == 0 ? "bd6261f1-" : "0a1b2c3d-") + n;
    // The note holds escaped quotes and a bracketed number, so a walk that took brackets inside a
    // string for structure, or ended the string at an escaped quote, would lose its place in the
    // documents.
    const std::string doc = "{\"id\":\"" + id + "\",\"json\":{\"book\":" + n + ",\"note\":\"a \\\"q\\\" [" + n +
                            "]\",\"parties\":[{\"name\":\"A" + n + "\",\"aliases\":[\"x\"]},{\"name\":\"B" + n +
                            "\"}]}}";
    const char* comma = d == 0 ? "" : ",";
    text.append(comma).append(doc);
    ids.append(comma).append("\"" + id + "\"");
    // Mapping over parties inside the mapping over documents gives one inner list per document, so
    // document 0 contributes ["A0","B0"] rather than two names in one flat list.
    names.append(comma).append("[\"A" + n + "\",\"B" + n + "\"]");
    if (d % 7 == 0) {
      // The matches need their own comma rule: a separator depends on whether an earlier document
      // matched, not on the document's position.
      matches.append(matches.empty() ? "" : ",").append(doc);
      books.append(books.empty() ? "" : ",").append(n);
    }
  }
  text += "]}";
  // The file has to exceed 3 MiB (3145728 bytes) to count as a large one here; if the documents
  // above are made shorter, this stops the test instead of letting it pass on a small file.
  ASSERT_GT(text.size(), size_t{3} << 20);
  ASSERT_TRUE(Sandbox::WriteFile(box.work_dir() / "big.json", text));
  const std::string query = R"(documents.#(id%"bd6261f1*")#)";
  // The expected values are the lists built beside the text, so each path checks count, content
  // and order at once. The last path continues from the query's matches to a member of each.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"documents.#", "30000"},
      {"documents.#.id", "[" + ids + "]"},
      {"documents.#.json.parties.#.name", "[" + names + "]"},
      {query, "[" + matches + "]"},
      {query + ".json.book", "[" + books + "]"},
  };
  for (const auto& [path, value] : cases) {
    auto r = box.Run({"batchfile", "find", "big.json", path});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(e2e::Body(r), path + ": " + value + "\n") << path;
  }
}

// Another process shortening and rewriting the file while it is read gives the value or an error
// message, never a crash (the file is read through a mapping, which a shortened file cuts).
TEST(BatchfileFind, AFileChangedWhileItIsReadIsNoCrash) {
  Sandbox box;
  const fs::path file = box.work_dir() / "big.json";
  std::string content = "{\"id\":\"b\",\"documents\":[";
  for (int i = 0; i < 100000; ++i) {
    content += (i == 0 ? "{\"id\":\"d" : ",{\"id\":\"d") + std::to_string(i) + "\",\"json\":{\"book\":401}}";
  }
  content += "]}";
  ASSERT_TRUE(Sandbox::WriteFile(file, content));
  // Two readers, each a few times: find, and info; find also with what it prints written
  // straight from the file (elements that match, the whole array).
  const std::vector<std::vector<std::string>> commands = {{"batchfile", "find", "big.json", "documents.#.json.book"},
                                                          {"batchfile", "info", "big.json"},
                                                          {"batchfile", "find", "big.json", "documents.#(id%\"d1*\")#"},
                                                          {"batchfile", "find", "big.json", "documents"}};
  // The undisturbed answers are taken before the writer starts; the runs below are compared with
  // them, so they are checked first.
  std::vector<std::string> whole;
  for (const auto& command : commands) whole.push_back(e2e::Body(box.Run(command)));
  ASSERT_TRUE(whole[0].starts_with("documents.#.json.book: [401,401,"));
  ASSERT_EQ(whole[1], "Batch ID: b\nDocument Count: 100000\n");
  ASSERT_TRUE(whole[2].starts_with("documents.#(id%\"d1*\")#: [{\"id\":\"d1\",\"json\":{\"book\":401}},{"));
  // The documents value runs from the first "[" to the end of the text less one character, the "}"
  // that closes the outer object.
  ASSERT_EQ(whole[3], "documents: " + content.substr(content.find('[')).substr(0, content.size() - content.find('[') - 1) + "\n");

  std::atomic<bool> reading{true};
  std::thread writer([&] {
    // The file is opened without truncation, so it is still whole when the first reader starts.
    const int fd = open(file.c_str(), O_WRONLY | O_CLOEXEC);
    // Each round writes the same bytes from offset 0, waits 3 ms, then cuts the file to 1000 bytes
    // for about 1 ms. A byte present in the file is therefore the right one for its place, and a
    // reader can meet a short file but not different content.
    while (reading) {
      EXPECT_EQ(pwrite(fd, content.data(), content.size(), 0), static_cast<ssize_t>(content.size()));
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      EXPECT_EQ(ftruncate(fd, 1000), 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    close(fd);
  });
  // The results have their places before the threads start, and one thread fills the odd ones
  // while the other fills the even ones, so no lock is needed. With four commands, the odd places
  // run info and the whole array, the even places the two other queries, four runs of each
  // command.
  std::vector<testsupport::RunResult> runs(4 * commands.size());
  std::thread other([&] {
    for (size_t i = 1; i < runs.size(); i += 2) runs[i] = box.Run(commands[i % commands.size()]);
  });
  for (size_t i = 0; i < runs.size(); i += 2) runs[i] = box.Run(commands[i % commands.size()]);
  // The writer must go on until both readers are done, so the flag is cleared after this join;
  // joining the writer before clearing it would wait forever.
  other.join();
  reading = false;
  writer.join();

  const std::string changed = "read big.json: file changed while it was read\n";
  // A run may end in three ways: the whole answer, the message, possibly after a part of the
  // answer already printed, or a short output from the 1000 bytes that were left. The status is 0
  // and standard error empty in each.
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& r = runs[i];
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string out = e2e::Body(r);
    // Past the end of a shortened file, the rest of its last mapped page reads as zero bytes, so a
    // NUL in the output shows that the cut was not noticed.
    EXPECT_EQ(out.find('\0'), std::string::npos) << "bytes of a cut mapping were printed";
    // Short of the answer or the message, only what the first 1000 bytes hold can be printed.
    if (out != whole[i % commands.size()] && !out.ends_with(changed)) {
      EXPECT_LT(out.size(), 1000u) << out.substr(0, 200);
    }
  }
}

TEST(BatchfileFind, LongHelpPointsAtThePathSyntaxAndQuotesTheExample) {
  auto r = testsupport::RunTvane({"help", "batchfile", "find"});
  const std::string body = e2e::Body(r);
  // Searching backwards from position 0 can match at the start alone, so this checks that the help
  // begins with the text.
  EXPECT_EQ(body.rfind("The find parameter is a JSON path. Its query syntax, with examples, is in the manual "
                       "page:\nrun 'man tvane' and see the section \"JSON PATH SYNTAX\".\n\n"
                       "Note that you may need",
                       0),
            0u)
      << body;
  // The help shows the path in double quotes with its inner quotes escaped, as a shell needs it,
  // and then the bare form to avoid. The space before the first line break is part of the expected
  // text.
  EXPECT_NE(body.find("batchfile find ./mybatch.json \"documents.#(id%\\\"bd6261f1*\\\")#\" \n\ninstead of: \n\n"
                      "batchfile find ./mybatch.json documents.#(id%\"bd6261f1*\")#\n"),
            std::string::npos)
      << body;
}

TEST(BatchfileFind, MalformedPathIsOneLineOnStandardErrorAndStatusOne) {
  struct Case {
    std::string path;
    std::string err;
  };
  // Columns count from 1, and a path that ends too early is reported one past its last character:
  // the second path has 21 characters and fails at column 22. A line break counts as one column,
  // so the last path fails at column 10. The first path is well formed and has no message.
  const std::vector<Case> cases = {
      {R"(documents.#(id%"bd6261f1*")#.json.book)", ""},
      {R"(documents.#(id%"bd*)#)", "Error: malformed path, column 22: expected '\"' to close the quote at column 16\n"},
      {"documents.#(json.book>1]#", "Error: malformed path, column 24: expected ')' to close the '(' at column 12\n"},
      {"documents|@first", "Error: malformed path, column 12: expected a modifier name (this, reverse, keys, values, "
                           "flatten, pretty, ugly, valid, join, tostr, fromstr, group)\n"},
      // A line break in the path stays out of the message, which is one line.
      {"[id,\nname", "Error: malformed path, column 10: expected ']' to close the '[' at column 1\n"},
  };
  Sandbox box;
  Sandbox::WriteFile(box.work_dir() / "batch.json", Batch12());
  for (const Case& c : cases) {
    // The same message for a file that does not exist shows that the path is checked before the
    // file is opened.
    for (const char* file : {"batch.json", "missing.json"}) {
      auto r = box.Run({"batchfile", "find", file, c.path, "--replace", "1"});
      EXPECT_EQ(r.err, c.err) << c.path;
      // The well-formed path goes no further, since its output differs between the two files; its
      // effect is checked after the loop.
      if (c.err.empty()) continue;
      EXPECT_EQ(r.status, 1) << c.path;
      EXPECT_EQ(e2e::Body(r), "") << c.path;
    }
  }
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "batch.json"),
            With(With(With(Batch12(), "\"book\": 401", "\"book\": 1"), "\"book\": 403", "\"book\": 1"),
                 "\"book\": 409", "\"book\": 1"))
      << "only the well-formed path replaced anything";
}

TEST(BatchfileFind, JsonLinesFileTakesListPathsAndReplacements) {
  Sandbox box;
  const std::string lines = "{\"id\": \"a\", \"n\": 1}\n{\"id\": \"b\", \"n\": 2}\n{\"id\": \"c\", \"n\": 3}\n";
  Sandbox::WriteFile(box.work_dir() / "docs.jsonl", lines);
  // The leading ".." makes the lines of the file the elements of one list; without it, as in the
  // next call, the path is applied to the first line.
  EXPECT_EQ(e2e::Body(box.Run({"batchfile", "find", "docs.jsonl", "..#"})), "..#: 3\n");
  EXPECT_EQ(e2e::Body(box.Run({"batchfile", "find", "docs.jsonl", "id"})), "id: a\n");
  EXPECT_EQ(e2e::Body(box.Run({"batchfile", "find", "docs.jsonl", "..#(n>=2)#.id", "--replace", "z"})),
            "..#(n>=2)#.id: [\"b\",\"c\"]\nreplaced: [\"b\",\"c\"]\nwith: z\n");
  EXPECT_EQ(Sandbox::ReadFile(box.work_dir() / "docs.jsonl"),
            "{\"id\": \"a\", \"n\": 1}\n{\"id\": \"z\", \"n\": 2}\n{\"id\": \"z\", \"n\": 3}\n");
}

// find --replace on a copy of the fixture: the output, and the file afterwards.
class BatchfileReplace : public ::testing::Test {
 protected:
  // Each test gets a new sandbox and thus a fresh copy. Mode 0640 is set explicitly so that a
  // replacement which gave the file some default mode would show.
  void SetUp() override {
    file_ = box_.work_dir() / "batch.json";
    Sandbox::WriteFile(file_, Batch12());
    fs::permissions(file_, fs::perms(0640));
  }
  std::string Replace(const std::string& path, const std::string& with) {
    return e2e::Body(box_.Run({"batchfile", "find", "batch.json", path, "--replace", with}));
  }
  std::string File() const { return Sandbox::ReadFile(file_); }

  Sandbox box_;
  fs::path file_;
};

TEST_F(BatchfileReplace, PlainPathReplacesTheOneValueAsAString) {
  // The printed lines show the text as given, while in the file its quotes are escaped, so that
  // the name stays a valid JSON string.
  EXPECT_EQ(Replace("name", "Smith \"North\" Addition"),
            "name: Smith Addition 2019\nreplaced: Smith Addition 2019\nwith: Smith \"North\" Addition\n");
  EXPECT_EQ(File(), With(Batch12(), R"("name": "Smith Addition 2019")", R"("name": "Smith \"North\" Addition")"));
  EXPECT_EQ(e2e::FileMode(file_), 0640u);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(box_.work_dir())) left.push_back(entry.path().filename());
  EXPECT_EQ(left, std::vector<std::string>{"batch.json"}) << "no temporary file is left behind";
}

TEST_F(BatchfileReplace, EveryMatchOfAQueryOrMappingIsReplaced) {
  EXPECT_EQ(Replace(R"(documents.#(id%"bd6261f1*")#.json.book)", "7"),
            "documents.#(id%\"bd6261f1*\")#.json.book: [401,403,409]\nreplaced: [401,403,409]\nwith: 7\n");
  // The books are numbers and take 7 as a number, without quotes. The expected text is the fixture
  // with three spots changed, so the comparison also proves that the layout around them is kept.
  std::string expected = With(With(With(Batch12(), "\"book\": 401", "\"book\": 7"), "\"book\": 403", "\"book\": 7"),
                              "\"book\": 409", "\"book\": 7");
  EXPECT_EQ(File(), expected);

  Replace("documents.#.completed", "null");
  for (const char* v : {"\"completed\": true", "\"completed\": false"}) {
    // Starting each search from the beginning still ends, because the replacement text contains
    // neither of the two searched texts.
    size_t at;
    while ((at = expected.find(v)) != std::string::npos) expected.replace(at, std::string(v).size(), "\"completed\": null");
  }
  EXPECT_EQ(File(), expected);
}

TEST_F(BatchfileReplace, WholeMatchedDocumentsTakeTheValueAsJson) {
  std::string out = Replace(R"(documents.#(id%"bd6261f1*")#)", R"({"id": "removed"})");
  // Just the tail is compared, as the lines before it repeat the three whole documents.
  EXPECT_EQ(out.substr(out.find("\nwith: ")), "\nwith: {\"id\": \"removed\"}\n");
  std::string expected = With(With(With(Batch12(), kDoc1, R"({"id": "removed"})"), kDoc3, R"({"id": "removed"})"),
                              kDoc9, R"({"id": "removed"})");
  EXPECT_EQ(File(), expected);
  // The count stays 12: a matched document is replaced in its place, not taken out of the array.
  EXPECT_EQ(e2e::Body(box_.Run({"batchfile", "info", "batch.json"})),
            "Batch ID: 5e0b2f6a-3c4d-4e8f-9a1b-2c3d4e5f6a7b\nBatch Name: Smith Addition 2019\nDocument Count: 12\n");
}

TEST_F(BatchfileReplace, AnEmptyValueCountsAsGiven) {
  EXPECT_EQ(Replace("meta.source\\.file", ""), "meta.source\\.file: smith-2019.json\nreplaced: smith-2019.json\nwith: \n");
  EXPECT_EQ(File(), With(Batch12(), R"("source.file": "smith-2019.json")", R"("source.file": "")"));
}

TEST_F(BatchfileReplace, NothingIsWrittenWhenNothingCanBeReplaced) {
  struct Case {
    std::string path;
    std::string with;
    std::string out;
  };
  // An empty text is refused for the books, which are numbers and need valid JSON, though a string
  // member accepts it. The count from documents.# is computed and has no place in the file to
  // write to. When nothing matches, there is no line about replacing, only what find alone would
  // print.
  const std::vector<Case> cases = {
      {"documents.0.json.book", "{not json", "documents.0.json.book: 401\ncannot replace: \"{not json\" is not valid JSON\n"},
      {"documents.#.json.book", "", "documents.#.json.book: [401,402,403,404,405,406,407,408,409,410,411,412]\n"
                                    "cannot replace: \"\" is not valid JSON\n"},
      {"documents.#", "3", "documents.#: 12\ncannot replace: documents.# does not match values that stand in the file\n"},
      {R"(documents.#(id%"ffffffff*")#)", "{}", "documents.#(id%\"ffffffff*\")#: []\n"},
      {"nothing.here", "x", ""},
  };
  // The cases share one copy of the file, which works because each must leave it as it was.
  for (const Case& c : cases) {
    EXPECT_EQ(Replace(c.path, c.with), c.out) << c.path;
    EXPECT_EQ(File(), Batch12()) << c.path;
  }
}

TEST_F(BatchfileReplace, AFileWithoutWritePermissionIsRefusedEvenForRoot) {
  // Root can open a file for writing whatever its mode, so the refusal has to come from the mode
  // bits themselves. The value is still found and printed first, because reading is allowed.
  for (unsigned mode : {0444u, 0400u}) {
    fs::permissions(file_, fs::perms(mode));
    EXPECT_EQ(Replace("name", "Other"),
              "name: Smith Addition 2019\ncannot replace: open batch.json: permission denied\n");
    EXPECT_EQ(File(), Batch12());
    EXPECT_EQ(e2e::FileMode(file_), mode);
  }
}

TEST(BatchfileReplaceTogether, TwoRunsOnOneFileKeepBothReplacements) {
  // A batch large enough that reading, replacing and writing it takes a while.
  std::string batch = "{\"id\": \"b1\", \"name\": \"old\", \"documents\": [";
  for (int n = 0; n < 6000; ++n) {
    batch += std::string(n ? "," : "") + "\n  {\"id\": \"d" + std::to_string(n) +
             "\", \"json\": {\"book\": 401, \"grantors\": [\"SMITH JOHN\", \"SMITH MARY\"]}}";
  }
  batch += "\n]}\n";
  // Whether the two runs overlap is a matter of timing, so the race is tried four times, each with
  // a fresh file.
  for (int round = 0; round < 4; ++round) {
    Sandbox box;
    const fs::path file = box.work_dir() / "batch.json";
    Sandbox::WriteFile(file, batch);
    // The runs change different members, so both results can stand together. If both read the old
    // text before either wrote, the later write would undo the earlier one.
    std::thread other([&] { box.Run({"batchfile", "find", "batch.json", "documents.#.json.book", "--replace", "7"}); });
    box.Run({"batchfile", "find", "batch.json", "name", "--replace", "new"});
    other.join();
    std::string expected = batch;
    // The search goes on from the place just replaced; the 11 characters of "\"book\": 401" are
    // gone there, so the next hit lies further on.
    for (size_t at = 0; (at = expected.find("\"book\": 401", at)) != std::string::npos;) {
      expected.replace(at, 11, "\"book\": 7");
    }
    expected.replace(expected.find("\"old\""), 5, "\"new\"");
    // Comparing to a single truth value makes a failure name the round instead of printing two
    // very long texts.
    EXPECT_TRUE(Sandbox::ReadFile(file) == expected) << "round " << round << ": a replacement was lost";
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(box.work_dir())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"batch.json"}) << "nothing is left beside the file";
  }
}

}  // namespace
