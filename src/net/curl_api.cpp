#include "net/curl_api.h"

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
  if (!lib.ok()) {
    delete api;
    load.error = lib.error();
    return load;
  }
  load.api = api;
  return load;
}

const CurlLoad& Curl() {
  static const CurlLoad load = [] {
    CurlLoad loaded = LoadCurlApi("libcurl.so.4");
    if (loaded.api != nullptr) loaded.api->global_init(CURL_GLOBAL_DEFAULT);
    return loaded;
  }();
  return load;
}

}  // namespace net
