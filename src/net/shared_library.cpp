#include "net/shared_library.h"

#include <dlfcn.h>

namespace net {

SharedLibrary::SharedLibrary(const char* name) {
  // Functions are bound on their first call, as the loader does for a program's own libraries:
  // binding every function of a library with many dependencies at once costs milliseconds, for
  // functions that are mostly never called.
  handle_ = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
  if (handle_ == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(name) + ": cannot be opened";
  }
}

SharedLibrary::~SharedLibrary() {
  if (handle_ != nullptr && !ok()) dlclose(handle_);
}

void* SharedLibrary::Find(const char* symbol) {
  if (!ok()) return nullptr;
  dlerror();
  void* address = dlsym(handle_, symbol);
  if (address == nullptr) {
    const char* why = dlerror();
    error_ = why != nullptr ? why : std::string(symbol) + ": symbol not found";
  }
  return address;
}

void* SharedLibrary::FindOptional(const char* symbol) {
  return handle_ != nullptr ? dlsym(handle_, symbol) : nullptr;
}

}  // namespace net
