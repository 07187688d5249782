/*
 * Runs ShownAddress over a table of addresses and compares the text it gives, with and without a
 * scheme, a port, a path and control bytes.
 */
#include "net/client.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(ShownAddress, DropsCredentialsAndKeepsOneLine) {
  struct Case {
    std::string address;
    std::string shown;
  } cases[] = {
      {"https://api.example.com/indexing/x?q=1", "https://api.example.com/indexing/x?q=1"},
      {"https://user:pa:ss@api.example.com:8443/x", "https://api.example.com:8443/x"},
      {"http://a@b@host/p", "http://host/p"},
      {"user:secret@proxy:3128", "proxy:3128"},
      {"proxy:3128", "proxy:3128"},
      // An "@" after the host belongs to the path or the query and stays.
      {"https://host/users/a@b?mail=c@d#e@f", "https://host/users/a@b?mail=c@d#e@f"},
      {"https://u:p@host?x=1", "https://host?x=1"},
      {"https://host/a\r\nb\x7f", "https://host/a%0D%0Ab%7F"},
  };
  for (const Case& c : cases) EXPECT_EQ(ShownAddress(c.address), c.shown) << c.address;
}

}  // namespace
}  // namespace net
