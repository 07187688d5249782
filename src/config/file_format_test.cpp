/*
 * Checks the text formats from both ends: FormatValues turns maps into text, ParseValues turns
 * text into maps, and the results are compared with fixed expectations or with what went in. One
 * set of tests runs awkward strings through the seven formats, while tables of cases fix the exact
 * layout, the reading of hand-written files and the input that must be refused. Later tests follow
 * lists and nested maps through the separate Kept map. The tests share only constant data, so
 * their order does not matter.
 */
#include "config/file_format.h"

#include <gtest/gtest.h>

#include <string>

namespace config {
namespace {

// Values that break naive writers: quoting, separators, comments, blanks, escapes, non-ASCII,
// line breaks, template markers, and text that a reader could take for another type.
const Values kAwkward = {
    {"colon", "a: b:c"},
    {"comment", "pa#ss #word ;x"},
    {"control", std::string("bell\a nul\0 del\x7f", 15)},
    {"dollar", "$HOME ${x} $${y} %{z}"},
    {"double", "say \"hi\""},
    {"empty", ""},
    {"escapes", "back\\slash \\n \\u0041"},
    {"lead", "  two leading"},
    {"lines", "one\ntwo\r\nthree\n"},
    {"list", "[a, b]"},
    {"number", "00123"},
    {"plain", "user@example.com"},
    {"single", "it's 'quoted'"},
    {"tabs", "\ttab\t"},
    {"trail", "trailing  "},
    {"typed", "true"},
    {"unicode", "Zoë 日本 \xF0\x9F\x98\x80"},
    {"word", "null"},
};

// Carries nothing but the format, so a test on it runs once for each format in the instantiation
// below; a new format has to be added there to be covered.
class RoundTrip : public testing::TestWithParam<Format> {};

TEST_P(RoundTrip, WrittenValuesReadBackUnchanged) {
  const std::string text = FormatValues(GetParam(), kAwkward);
  Values read;
  // The test stops here on failure, since a failed parse leaves the map empty and the comparison
  // below would only repeat the error.
  ASSERT_TRUE(ParseValues(GetParam(), text, &read)) << text;
  EXPECT_EQ(read, kAwkward) << text;
}

// The stale entry proves that a successful parse replaces the map instead of merging into it.
// Whatever a format writes for no values must also be accepted by its own reader.
TEST_P(RoundTrip, NoValuesReadBackEmpty) {
  Values read = {{"stale", "x"}};
  ASSERT_TRUE(ParseValues(GetParam(), FormatValues(GetParam(), {}), &read));
  EXPECT_TRUE(read.empty());
}

INSTANTIATE_TEST_SUITE_P(AllFormats, RoundTrip,
                         testing::Values(Format::kYaml, Format::kJson, Format::kToml, Format::kProperties,
                                         Format::kHcl, Format::kDotenv, Format::kIni));

// Quotes are expected where bare text would change meaning: "a #b" would lose its end to a
// comment, " lead" its blank, and 123, no, ~ and 2024-01-31 could be read as a number, boolean,
// null or date. The card-like 5555-5555-5555-5555 is none of these and stays bare.
TEST(FormatValuesTest, YamlIsPlainOnlyWhereTheTextReadsBackAsTheSameString) {
  const struct {
    std::string value;
    std::string line;
  } cases[] = {
      {"", "k: \"\""},
      {"user@example.com", "k: user@example.com"},
      {"5555-5555-5555-5555", "k: 5555-5555-5555-5555"},
      {"eyJhbGciOi.J9eyJ.zd_-Q", "k: eyJhbGciOi.J9eyJ.zd_-Q"},
      {"two words", "k: two words"},
      {"Zoë", "k: Zoë"},
      {"a: b", "k: \"a: b\""},
      {"a #b", "k: \"a #b\""},
      {" lead", "k: \" lead\""},
      {"line\nbreak", "k: \"line\\nbreak\""},
      {"\"q\"", "k: \"\\\"q\\\"\""},
      {"@at", "k: \"@at\""},
      {"123", "k: \"123\""},
      {"1.5e3", "k: \"1.5e3\""},
      {"0x1F", "k: \"0x1F\""},
      {"true", "k: \"true\""},
      {"no", "k: \"no\""},
      {"null", "k: \"null\""},
      {"~", "k: \"~\""},
      {"2024-01-31", "k: \"2024-01-31\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatValues(Format::kYaml, {{"k", c.value}}), c.line + "\n") << c.value;
  }
}

// The empty value and the one with a blank show where quoting differs: properties leaves both
// bare, while dotenv and ini quote both. Dotenv also writes keys in upper case, which survives a
// round trip because reading lower-cases them.
TEST(FormatValuesTest, EachFormatsLayout) {
  const Values values = {{"api_email", "me@x.io"}, {"api_token", ""}, {"company_id", "a b"}};
  const struct {
    Format format;
    std::string text;
  } cases[] = {
      {Format::kYaml, "api_email: me@x.io\napi_token: \"\"\ncompany_id: a b\n"},
      {Format::kJson, "{\n  \"api_email\": \"me@x.io\",\n  \"api_token\": \"\",\n  \"company_id\": \"a b\"\n}\n"},
      {Format::kToml, "api_email = \"me@x.io\"\napi_token = \"\"\ncompany_id = \"a b\"\n"},
      {Format::kProperties, "api_email=me@x.io\napi_token=\ncompany_id=a b\n"},
      {Format::kHcl, "api_email = \"me@x.io\"\napi_token = \"\"\ncompany_id = \"a b\"\n"},
      {Format::kDotenv, "API_EMAIL=me@x.io\nAPI_TOKEN=\"\"\nCOMPANY_ID=\"a b\"\n"},
      {Format::kIni, "api_email = me@x.io\napi_token = \"\"\ncompany_id = \"a b\"\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatValues(c.format, values), c.text);
  }
}

TEST(ParseValuesTest, HandWrittenFiles) {
  const struct {
    Format format;
    std::string text;
    Values expected;
  } cases[] = {
      {Format::kYaml, "API_Email: Me@X.io\n# note\ncompany_id:\nnested: {a: 1}\nlist: [1]\nn: 0x1F\n",
       {{"api_email", "Me@X.io"}, {"company_id", ""}, {"n", "0x1F"}}},
      {Format::kYaml, "a: 1\na: 2\n", {{"a", "2"}}},
      {Format::kYaml, "# only a comment\n", {}},
      {Format::kJson, "{\"A\": \"\\u00e9\\ud83d\\ude00\", \"n\": 12, \"z\": null, \"o\": {\"x\": [1, \"]\"]}, \"b\": true}",
       {{"a", "é😀"}, {"n", "12"}, {"z", ""}, {"b", "true"}}},
      {Format::kJson, " \t\n", {}},
      {Format::kToml, "# c\nA = 'lit\\n' # c\n\"q\" = 1\nl = [1, 2]\n[Sec]\nb = \"x\\ty\"\n",
       {{"a", "lit\\n"}, {"q", "1"}, {"sec.b", "x\ty"}}},
      {Format::kProperties, "# c\n! c\n  A = one \\\n    two\nb:x\nc y\nd\ne\\ f=\\u00e9\\\\\n",
       {{"a", "one two"}, {"b", "x"}, {"c", "y"}, {"d", ""}, {"e f", "é\\"}}},
      {Format::kHcl, "// c\n# c\nA = \"$${x}\"\nn = 3\n", {{"a", "${x}"}, {"n", "3"}}},
      {Format::kDotenv, "# c\nexport A=1\nB='$x \\n'\nC=v # c\nD: \"e\\$f\"\n",
       {{"a", "1"}, {"b", "$x \\n"}, {"c", "v"}, {"d", "e$f"}}},
      {Format::kIni, "; c\n# c\na = x ; c\nb: url#frag\n[Main]\nc = \"q\"\n",
       {{"a", "x"}, {"b", "url#frag"}, {"main.c", "q"}}},
  };
  for (const auto& c : cases) {
    Values read;
    EXPECT_TRUE(ParseValues(c.format, c.text, &read)) << c.text;
    EXPECT_EQ(read, c.expected) << c.text;
  }
}

// The map starts with an entry because failure must not disturb it; Store::Save relies on this
// when it parses again into the same maps in a second format. Well-formed text is refused too when
// its top level is not a map, as with "- a" or [1]. The row of 100000 brackets requires deep
// nesting to end in an ordinary failure.
TEST(ParseValuesTest, InvalidTextFailsAndLeavesValuesAlone) {
  const struct {
    Format format;
    std::string text;
  } cases[] = {
      {Format::kYaml, "a: [1\n"},
      {Format::kYaml, "a: b\n c: d\n  - e\n"},
      {Format::kYaml, "- a\n- b\n"},
      {Format::kYaml, "just text\n"},
      {Format::kYaml, std::string(100000, '[')},
      {Format::kYaml, "\t\"a\": 1\n:\n"},
      {Format::kJson, "{\"a\": \"b\""},
      {Format::kJson, "{\"a\" \"b\"}"},
      {Format::kJson, "[1]"},
      {Format::kJson, "{\"a\": \"b\"} x"},
      {Format::kJson, "{\"a\": \"\\u12\"}"},
      {Format::kToml, "a = \"open\n"},
      {Format::kToml, "a = \"x\" y\n"},
      {Format::kToml, "[open\n"},
      {Format::kHcl, "block {\n}\n"},
      {Format::kDotenv, "NOVALUE\n"},
      {Format::kIni, "= x\n"},
      {Format::kProperties, "a=\\u12g4\n"},
  };
  for (const auto& c : cases) {
    Values read = {{"kept", "1"}};
    // The message is cut to 40 characters because one row is 100000 long.
    EXPECT_FALSE(ParseValues(c.format, c.text, &read)) << c.text.substr(0, 40);
    EXPECT_EQ(read, (Values{{"kept", "1"}}));
  }
}

// YAML anchors are renumbered within each kept entry, so list and cycle both start at &1. In the
// whole file the numbers run on, giving cycle &1 and list &2. The alias *n pointed into a plain
// value, so its text "shared" is carried into the list.
TEST(KeptEntriesTest, ListsAndMapsAreKeptAndWrittenBackInKeyOrder) {
  const struct {
    Format format;
    std::string text;
    Values values;
    Kept kept;
    std::string written;
  } cases[] = {
      {Format::kYaml,
       "Zone: {b: 2, a: \"1\"}\nname: &n shared\nlist:\n- one\n- [*n, 'q']\ncycle: &c [*c]\nb: x\n",
       {{"b", "x"}, {"name", "shared"}},
       {{"cycle", "&1 [*1]"}, {"list", "- one\n- [&1 shared, \"q\"]"}, {"zone", "{b: 2, a: \"1\"}"}},
       "b: x\ncycle: &1 [*1]\nlist:\n  - one\n  - [&2 shared, \"q\"]\nname: shared\nzone: {b: 2, a: \"1\"}\n"},
      {Format::kJson, "{\"Z\": {\"a\": [1, \"]\"]},\n \"b\": \"x\", \"l\": [ 1,\n   2 ]}",
       {{"b", "x"}},
       {{"l", "[ 1,\n   2 ]"}, {"z", "{\"a\": [1, \"]\"]}"}},
       "{\n  \"b\": \"x\",\n  \"l\": [ 1,\n   2 ],\n  \"z\": {\"a\": [1, \"]\"]}\n}\n"},
      {Format::kToml, "l = [1, 2] # c\n[Sec]\nt = { x = 1 }\nb = \"x\"\n",
       {{"sec.b", "x"}},
       {{"l", "[1, 2] # c"}, {"sec.t", "{ x = 1 }"}},
       "l = [1, 2] # c\nsec.b = \"x\"\nsec.t = { x = 1 }\n"},
      {Format::kHcl, "l = [\"a\", 2]\nb = \"x\"\n", {{"b", "x"}}, {{"l", "[\"a\", 2]"}},
       "b = \"x\"\nl = [\"a\", 2]\n"},
  };
  for (const auto& c : cases) {
    Values values;
    Kept kept;
    ASSERT_TRUE(ParseValues(c.format, c.text, &values, &kept)) << c.text;
    EXPECT_EQ(values, c.values) << c.text;
    EXPECT_EQ(kept, c.kept) << c.text;
    const std::string written = FormatValues(c.format, values, kept);
    EXPECT_EQ(written, c.written);
    Values again;
    Kept kept_again;
    // The written text may differ from the source in key order, sections and anchor numbers, so
    // stability is judged by parsing it again and comparing both maps.
    ASSERT_TRUE(ParseValues(c.format, written, &again, &kept_again)) << written;
    EXPECT_EQ(again, values) << written;
    EXPECT_EQ(kept_again, kept) << written;
  }
}

TEST(KeptEntriesTest, TheLastEntryOfAKeyWinsAndAValueShadowsAKeptEntry) {
  for (const Format format : {Format::kYaml, Format::kJson}) {
    // The keys differ only in case, so they collide once lower-cased: a goes from list to text, b
    // from text to map.
    const std::string text = format == Format::kYaml ? "a: [1]\nA: flat\nb: flat\nB: {x: 1}\n"
                                                     : R"({"a": [1], "A": "flat", "b": "flat", "B": {"x": 1}})";
    Values values;
    // Even with no Kept map to receive it, the later map under B must remove the earlier text
    // value of b.
    ASSERT_TRUE(ParseValues(format, text, &values));
    EXPECT_EQ(values, (Values{{"a", "flat"}})) << text;
    Kept kept;
    ASSERT_TRUE(ParseValues(format, text, &values, &kept));
    EXPECT_EQ(values, (Values{{"a", "flat"}})) << text;
    EXPECT_EQ(kept.size(), 1u) << text;
    EXPECT_EQ(kept.count("b"), 1u) << text;
  }
  EXPECT_EQ(FormatValues(Format::kYaml, {{"a", "set"}}, {{"a", "[1]"}, {"b", "[2]"}}), "a: set\nb: [2]\n");
}

// Each kept entry carries its own copy of what it refers to, so 2000 entries naming a list of 2000
// elements would grow to about 4 million elements.
TEST(KeptEntriesTest, AFileWhoseAliasesWouldMultiplyIsNotKept) {
  // One large anchored list that every entry refers to.
  std::string text = "big: &big [";
  for (int n = 0; n < 2000; ++n) text += std::string(n ? ", " : "") + "element-" + std::to_string(n);
  text += "]\n";
  for (int n = 0; n < 2000; ++n) text += std::to_string(n) + ": [*big]\n";
  Values values;
  Kept kept;
  // Without a Kept map no entry text has to be built, so the same file is accepted.
  EXPECT_TRUE(ParseValues(Format::kYaml, text, &values));
  EXPECT_FALSE(ParseValues(Format::kYaml, text, &values, &kept));
  EXPECT_TRUE(kept.empty());
}

TEST(FormatForExtensionTest, NamesEveryAcceptedExtension) {
  for (const std::string_view extension : kExtensions) {
    EXPECT_TRUE(FormatForExtension(extension).has_value()) << extension;
  }
  EXPECT_EQ(FormatForExtension("yml"), Format::kYaml);
  EXPECT_EQ(FormatForExtension("prop"), Format::kProperties);
  EXPECT_EQ(FormatForExtension("env"), Format::kDotenv);
  // Matching is case-sensitive, so "YAML" is refused. The empty string is what a name without a
  // dot yields, and "tvane" is what the store's ExtensionOf gives for the bare default file name.
  for (const std::string_view other : {"", "txt", "YAML", "tvane"}) {
    EXPECT_FALSE(FormatForExtension(other).has_value()) << other;
  }
}

}  // namespace
}  // namespace config
