/*
 * Loads libcurl by name through LoadCurlApi and through Curl, and checks the error text of a
 * failed load and the table of a good one.
 */
#include "net/curl_api.h"

#include <gtest/gtest.h>

namespace net {
namespace {

TEST(CurlApiTest, LoadFailureIsReportedWithTheLoaderText) {
  struct Case {
    const char* library;
    const char* error_mentions;
  };
  const Case cases[] = {
      {"libtvane-absent.so.9", "libtvane-absent.so.9"},  // no such library
      {"libm.so.6", "curl_global_init"},                  // a library without the functions
  };
  // libm.so.6 opens but lacks curl_global_init, the first name LoadCurlApi resolves, so the error
  // has to name it.
  for (const auto& c : cases) {
    const CurlLoad load = LoadCurlApi(c.library);
    EXPECT_EQ(load.api, nullptr) << c.library;
    EXPECT_NE(load.error.find(c.error_mentions), std::string::npos) << load.error;
  }
}

TEST(CurlApiTest, TheRunsLibcurlLoadsOnce) {
  const CurlLoad& load = Curl();
  ASSERT_NE(load.api, nullptr) << load.error;
  EXPECT_EQ(&Curl(), &load);
  EXPECT_NE(load.api->version_info(CURLVERSION_NOW), nullptr);
}

}  // namespace
}  // namespace net
