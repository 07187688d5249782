#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <string>

namespace net {

// The libcurl functions the HTTP client uses, resolved from the shared library at run time so
// that commands which send no request never load it (nor the TLS libraries behind it).
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_version_info) version_info;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_perform) easy_perform;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_share_init) share_init;
  decltype(&curl_share_setopt) share_setopt;
  decltype(&curl_share_cleanup) share_cleanup;
  decltype(&curl_url) url;
  decltype(&curl_url_set) url_set;
  decltype(&curl_url_get) url_get;
  decltype(&curl_url_cleanup) url_cleanup;
  decltype(&curl_free) free;
  // OpenSSL's OPENSSL_init_crypto where libcurl is built on OpenSSL, else null.
  int (*openssl_init_crypto)(uint64_t options, const void* settings) = nullptr;
};

// The outcome of loading libcurl: the function table, or null and the loader's error text.
struct CurlLoad {
  const CurlApi* api = nullptr;
  std::string error;
};

// Opens the named shared library and resolves every function of the table; the library stays
// loaded for the rest of the run.
CurlLoad LoadCurlApi(const char* library);

// The run's libcurl: loaded and globally initialised by the first caller, once, whichever
// thread that is.
const CurlLoad& Curl();

}  // namespace net
