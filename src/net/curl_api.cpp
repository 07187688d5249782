#include "net/curl_api.h"

#include <dlfcn.h>

#include <type_traits>

namespace net {

CurlLoad LoadCurlApi(const char* library) {
  CurlLoad load;
  void* lib = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    load.error = dlerror();
    return load;
  }
  auto* api = new CurlApi{};
  bool complete = true;
  const auto resolve = [&](auto& function, const char* name) {
    if (!complete) return;
    dlerror();
    void* symbol = dlsym(lib, name);
    if (symbol == nullptr) {
      const char* why = dlerror();
      load.error = why != nullptr ? why : std::string(name) + ": symbol not found";
      complete = false;
      return;
    }
    function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(symbol);
  };
  resolve(api->global_init, "curl_global_init");
  resolve(api->version_info, "curl_version_info");
  resolve(api->easy_init, "curl_easy_init");
  resolve(api->easy_setopt, "curl_easy_setopt");
  resolve(api->easy_perform, "curl_easy_perform");
  resolve(api->easy_getinfo, "curl_easy_getinfo");
  resolve(api->easy_cleanup, "curl_easy_cleanup");
  resolve(api->easy_strerror, "curl_easy_strerror");
  resolve(api->slist_append, "curl_slist_append");
  resolve(api->slist_free_all, "curl_slist_free_all");
  resolve(api->share_init, "curl_share_init");
  resolve(api->share_setopt, "curl_share_setopt");
  resolve(api->share_cleanup, "curl_share_cleanup");
  resolve(api->url, "curl_url");
  resolve(api->url_set, "curl_url_set");
  resolve(api->url_get, "curl_url_get");
  resolve(api->url_cleanup, "curl_url_cleanup");
  resolve(api->free, "curl_free");
  if (!complete) {
    delete api;
    dlclose(lib);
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
