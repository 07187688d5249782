#include "net/shared_library.h"

#include <dlfcn.h>

namespace net {

SharedLibrary::SharedLibrary(const char* name) {
  handle_ = dlopen(name, RTLD_NOW | RTLD_LOCAL);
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

}  // namespace net
