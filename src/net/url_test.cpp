/*
 * Checks the URL helpers, and with them BuildUrl and IsJsonContentType, against tables of inputs
 * and expected results. Some tables feed parameterized suites, where each row runs as a test of
 * its own; the others are looped over inside a single test. Rows do not depend on each other, and
 * the checks use EXPECT, so one failing row does not hide the next.
 */
#include "net/url.h"

#include <gtest/gtest.h>

#include "net/request.h"

namespace net {
namespace {

// One input goes through both escapers, so that a row shows where they differ: "$&+:=@" stays
// whole in a path segment but is escaped throughout in a query.
struct EscapeCase {
  std::string input;
  std::string path_segment;
  std::string query_component;
};

// Adds nothing to the gtest base; its name ties the test body below to the table that feeds it.
class EscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, EscapesAsPathSegmentAndQueryComponent) {
  EXPECT_EQ(EscapePathSegment(GetParam().input), GetParam().path_segment);
  EXPECT_EQ(EscapeQueryComponent(GetParam().input), GetParam().query_component);
}

// Dots are escaped only when they are the whole value: ".." becomes %2E%2E, while "..." and ".a"
// stay. "../" needs just its slash escaped, since "..%2F" is no dot segment. The row with \xC3\xA9
// shows that a non-ASCII letter is escaped byte by byte.
INSTANTIATE_TEST_SUITE_P(
    Table, EscapeTest,
    testing::Values(EscapeCase{"", "", ""}, EscapeCase{"AZaz09-_.~", "AZaz09-_.~", "AZaz09-_.~"},
                    EscapeCase{"$&+:=@", "$&+:=@", "%24%26%2B%3A%3D%40"},
                    EscapeCase{"a/b c", "a%2Fb%20c", "a%2Fb+c"},
                    EscapeCase{"?;,#%", "%3F%3B%2C%23%25", "%3F%3B%2C%23%25"},
                    EscapeCase{"{x}\"\\", "%7Bx%7D%22%5C", "%7Bx%7D%22%5C"},
                    EscapeCase{"\xC3\xA9\x01\x7F", "%C3%A9%01%7F", "%C3%A9%01%7F"},
                    EscapeCase{".", "%2E", "."}, EscapeCase{"..", "%2E%2E", ".."},
                    EscapeCase{"...", "...", "..."}, EscapeCase{"a/../b", "a%2F..%2Fb", "a%2F..%2Fb"},
                    EscapeCase{"../", "..%2F", "..%2F"}, EscapeCase{".a", ".a", ".a"}));

TEST(EncodeQueryTest, WritesTheParametersInTheOrderTheQuerySays) {
  // "page" comes twice, 2 before 1, and not side by side: sorting by name has to bring the two
  // together without swapping them, while the given order leaves them apart.
  const Params params = {{"size", "10000"}, {"page", "2"},      {"type", "A B&C"},
                         {"compact", "1"},  {"search", "x/y"}, {"page", "1"}};
  // The two rows without parameters expect empty text in either order.
  struct Case {
    Query query;
    std::string encoded;
  } cases[] = {
      {Query::ByName(params), "compact=1&page=2&page=1&search=x%2Fy&size=10000&type=A+B%26C"},
      {Query::AsGiven(params), "size=10000&page=2&type=A+B%26C&compact=1&search=x%2Fy&page=1"},
      {Query::AsGiven({{"type", "city"}, {"search", "Oak"}}), "type=city&search=Oak"},
      {Query::ByName({}), ""},
      {Query::AsGiven({}), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeQuery(c.query), c.encoded);
}

struct UrlCase {
  // Becomes the end of the test's name, so gtest needs it unique within the table and made of
  // letters, digits or underscores.
  std::string name;
  // May hold placeholders and also a fixed query after a '?'.
  std::string path;
  Params path_params;
  // Written {} in a row, it is a query without parameters, and nothing is appended to the URL.
  Query query;
  std::string url;
};

class BuildUrlTest : public testing::TestWithParam<UrlCase> {};

TEST_P(BuildUrlTest, Builds) {
  Request r;
  // Has a path of its own and no slash at its end; the paths in the table bring the slash that
  // joins them.
  r.base = "https://host/indexing";
  r.path = GetParam().path;
  r.path_params = GetParam().path_params;
  r.query = GetParam().query;
  EXPECT_EQ(BuildUrl(r), GetParam().url);
}

// The rows cover two things. Escaping happens once: "g 1" gives g%201, its '%' untouched, while a
// space in the fixed text and the braces of an unfilled placeholder are escaped too. The query is
// joined by what the path already holds: "/lv/" gets a '?', "/lv/?compact=1" an '&', and "/lv/?"
// nothing more. A value is escaped alike before and after the '?', so "b&c d" is b&c%20d in both
// places.
INSTANTIATE_TEST_SUITE_P(
    Table, BuildUrlTest,
    testing::Values(
        UrlCase{"OneSegmentPerValue",
                "/document-groups/{documentGroupId}/batches/{batchId}",
                {{"documentGroupId", "g 1"}, {"batchId", "a/b"}},
                {},
                "https://host/indexing/document-groups/g%201/batches/a%2Fb"},
        UrlCase{
            "EveryOccurrence", "/{id}/x/{id}", {{"id", "7"}}, {}, "https://host/indexing/7/x/7"},
        UrlCase{"ValueHoldingPlaceholderIsNotSubstitutedAgain",
                "/{a}/{b}",
                {{"a", "{b}"}, {"b", "2"}},
                {},
                "https://host/indexing/%7Bb%7D/2"},
        UrlCase{"MissingParameterStaysEscapedOnTheWire",
                "/{docId}/x",
                {},
                {},
                "https://host/indexing/%7BdocId%7D/x"},
        UrlCase{"EmptyValueLeavesEmptySegment",
                "/searches/{searchId}/document-ids/",
                {{"searchId", ""}},
                {},
                "https://host/indexing/searches//document-ids/"},
        UrlCase{"PlaceholderInFixedQuery",
                "/batches/{batchId}?include-documents=1&x={batchId}",
                {{"batchId", "b&c d"}},
                {},
                "https://host/indexing/batches/b&c%20d?include-documents=1&x=b&c%20d"},
        UrlCase{"QueryAfterQuestionMark",
                "/lv/",
                {},
                Query::ByName({{"size", "10"}, {"page", "1"}}),
                "https://host/indexing/lv/?page=1&size=10"},
        UrlCase{"QueryAfterFixedQuery",
                "/lv/?compact=1",
                {},
                Query::ByName({{"page", "1"}}),
                "https://host/indexing/lv/?compact=1&page=1"},
        UrlCase{"QueryAfterBareQuestionMark",
                "/lv/?",
                {},
                Query::AsGiven({{"page", "1"}}),
                "https://host/indexing/lv/?page=1"},
        UrlCase{"RawSpaceInFixedTextIsEscaped",
                "/ac?type=A B",
                {},
                {},
                "https://host/indexing/ac?type=A%20B"}),
    [](const auto& info) { return info.param.name; });

// A header value, with any parameters and outer spaces, and whether it counts as JSON.
struct ContentTypeCase {
  std::string content_type;
  bool json;
};

class JsonContentTypeTest : public testing::TestWithParam<ContentTypeCase> {};

TEST_P(JsonContentTypeTest, Recognises) {
  // The value is printed on failure because the tests of this suite are numbered, not named.
  EXPECT_EQ(IsJsonContentType(GetParam().content_type), GetParam().json) << GetParam().content_type;
}

// Letter case, outer spaces and parameters after ';' must not matter. The near misses mark the
// limits: "json-seq" counts but "jsonp" does not, and a "+json" ending counts under application
// but not under image.
INSTANTIATE_TEST_SUITE_P(Table, JsonContentTypeTest,
                         testing::Values(ContentTypeCase{"application/json", true},
                                         ContentTypeCase{"Application/JSON; charset=utf-8", true},
                                         ContentTypeCase{"text/json", true},
                                         ContentTypeCase{"application/problem+json", true},
                                         ContentTypeCase{"application/json-seq", true},
                                         ContentTypeCase{" application/json ", true},
                                         ContentTypeCase{"text/plain", false},
                                         ContentTypeCase{"application/jsonp", false},
                                         ContentTypeCase{"image/x+json", false},
                                         ContentTypeCase{"", false}));

TEST(IsAbsoluteHttpUrlTest, Table) {
  struct Case {
    std::string url;
    bool absolute;
  } cases[] = {
      {"https://api.terravane.com/indexing", true},
      {"http://127.0.0.1:8080/indexing", true},
      {"HTTPS://Example.COM", true},
      {"https://user:pw@host:443/x?y#z", true},
      {"http://[::1]:8080/x", true},
      {"https://host/a b", false},
      {"api.terravane.com/indexing", false},
      {"127.0.0.1:8080/indexing", false},
      {"file:///etc/passwd", false},
      {"ftp://host/x", false},
      {"https:/host/x", false},
      {"https:///x", false},
      {"https://:443/x", false},
      {"https://host:44a/x", false},
      {"https://[::1/x", false},
      {"https://host/x\r\nX-Evil: 1", false},
      {"https://host/x\n", false},
      {" https://host/x", false},
      {std::string("https://host/\0x", 15), false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsAbsoluteHttpUrl(c.url), c.absolute) << c.url;
}

TEST(NoProxyListNamesTest, NamesDomainsAddressesAndNetworks) {
  struct Case {
    std::string list;
    std::string host;
    bool named;
  } cases[] = {
      {"*", "api.terravane.com", true},
      {"example.com, *", "10.1.2.3", true},
      {"terravane.com", "api.terravane.com", true},
      {".terravane.com", "api.terravane.com", true},
      {"TERRAVANE.com", "Api.Terravane.COM", true},
      {"api.terravane.com", "api.terravane.com", true},
      {"vane.com", "api.terravane.com", false},
      {"terravane.com.org", "terravane.com", false},
      {"", "api.terravane.com", false},
      {" , ,", "api.terravane.com", false},
      // An address is named by addresses and networks only, never by the end of its text.
      {"10.1.2.3", "10.1.2.3", true},
      {"2.3", "10.1.2.3", false},
      {"10.0.0.0/8", "10.1.2.3", true},
      {"10.0.0.0/8", "11.1.2.3", false},
      {"192.168.0.0/16", "192.168.77.1", true},
      {"192.168.0.0/17", "192.168.128.1", false},
      {"10.1.2.0/31", "10.1.2.1", true},
      {"10.1.2.0/32", "10.1.2.1", false},
      {"10.1.2.0/33", "10.1.2.0", false},
      {"10.1.2.0/", "10.1.2.0", false},
      {"10.1.2.0/x", "10.1.2.0", false},
      {"10.0.0.0/0", "10.1.2.3", false},  // no bits: the address itself
      {"fd00::/8", "[fd12::1]", true},
      {"fd00::/8", "[fe80::1]", false},
      {"::1", "[::1]", true},
      {"[::1]", "[::1]", false},
      {"10.0.0.0/8", "[::ffff:10.1.2.3]", false},
      {"example.com", "10.1.2.3", false},
      {"10.0.0.0/8", "ten.example", false},
  };
  // List and host are both printed, as several rows share one or the other.
  for (const Case& c : cases) EXPECT_EQ(NoProxyListNames(c.list, c.host), c.named) << c.list << " / " << c.host;
}

}  // namespace
}  // namespace net
