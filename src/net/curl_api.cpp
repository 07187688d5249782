#include "net/curl_api.h"

#include <cstdlib>

#include "net/shared_library.h"

namespace net {

CurlLoad LoadCurlApi(const char* library) {
  CurlLoad load;
  SharedLibrary lib(library);
  auto* api = new CurlApi{};
  lib.Resolve(api->global_init, "curl_global_init");
  lib.Resolve(api->version_info, "curl_version_info");
  lib.Resolve(api->easy_init, "curl_easy_init");
  lib.Resolve(api->easy_setopt, "curl_easy_setopt");
  lib.Resolve(api->easy_perform, "curl_easy_perform");
  lib.Resolve(api->easy_getinfo, "curl_easy_getinfo");
  lib.Resolve(api->easy_cleanup, "curl_easy_cleanup");
  lib.Resolve(api->easy_strerror, "curl_easy_strerror");
  lib.Resolve(api->slist_append, "curl_slist_append");
  lib.Resolve(api->slist_free_all, "curl_slist_free_all");
  lib.Resolve(api->share_init, "curl_share_init");
  lib.Resolve(api->share_setopt, "curl_share_setopt");
  lib.Resolve(api->share_cleanup, "curl_share_cleanup");
  lib.Resolve(api->url, "curl_url");
  lib.Resolve(api->url_set, "curl_url_set");
  lib.Resolve(api->url_get, "curl_url_get");
  lib.Resolve(api->url_cleanup, "curl_url_cleanup");
  lib.Resolve(api->free, "curl_free");
  api->openssl_init_crypto =
      reinterpret_cast<decltype(api->openssl_init_crypto)>(lib.FindOptional("OPENSSL_init_crypto"));
  if (!lib.ok()) {
    delete api;
    load.error = lib.error();
    return load;
  }
  load.api = api;
  return load;
}

namespace {

// libcurl brings GnuTLS along (for protocols this program never speaks), whose constructor
// builds its tables as the library is loaded unless told not to; nothing here calls it.
constexpr const char* kGnuTlsNoInit = "GNUTLS_NO_IMPLICIT_INIT";

// OpenSSL frees everything it set up from an exit handler: work for nothing at the end of a
// run, the process's memory goes with it. Asked before anything else initialises OpenSSL.
void SkipTlsCleanupAtExit(const CurlApi& api) {
  constexpr uint64_t kNoAtExit = 0x00080000;  // OPENSSL_INIT_NO_ATEXIT of <openssl/crypto.h>
  if (api.openssl_init_crypto != nullptr) api.openssl_init_crypto(kNoAtExit, nullptr);
}

}  // namespace

const CurlLoad& Curl() {
  static const CurlLoad load = [] {
    const bool quiet_gnutls = std::getenv(kGnuTlsNoInit) == nullptr && setenv(kGnuTlsNoInit, "1", 0) == 0;
    CurlLoad loaded = LoadCurlApi("libcurl.so.4");
    if (quiet_gnutls) unsetenv(kGnuTlsNoInit);
    if (loaded.api != nullptr) {
      SkipTlsCleanupAtExit(*loaded.api);
      loaded.api->global_init(CURL_GLOBAL_DEFAULT);
    }
    return loaded;
  }();
  return load;
}

}  // namespace net
