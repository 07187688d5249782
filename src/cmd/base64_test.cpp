#include "cmd/base64.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string in;
  std::string out;
};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class Base64Test : public testing::TestWithParam<Case> {};

TEST_P(Base64Test, Encodes) { EXPECT_EQ(cmd::Base64Encode(GetParam().in), GetParam().out); }

// The RFC 4648 vectors cover every padding length; the binary rows catch sign extension of
// high bytes and the last two alphabet letters; the long row shows no line breaks are inserted.
INSTANTIATE_TEST_SUITE_P(
    Table, Base64Test,
    testing::Values(Case{"", ""}, Case{"f", "Zg=="}, Case{"fo", "Zm8="}, Case{"foo", "Zm9v"},
                    Case{"foob", "Zm9vYg=="}, Case{"fooba", "Zm9vYmE="}, Case{"foobar", "Zm9vYmFy"},
                    Case{std::string("\x00\x00\x00", 3), "AAAA"}, Case{"\xff\xff\xff", "////"},
                    Case{"\xfb\xef\xbe", "++++"}, Case{"\x80", "gA=="},
                    Case{std::string(60, 'a'), Repeat("YWFh", 20)}));

}  // namespace
