// Opening a shared library at run time and finding its functions by name, so that the libraries
// behind requests are mapped only when a request is made.
#pragma once

#include <string>

namespace net {

class SharedLibrary {
 public:
  // Opens the library. One whose functions were all found stays loaded for the rest of the run;
  // one that failed is closed again when the object goes.
  explicit SharedLibrary(const char* name);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Sets `function` to the named function of the library. After a failure, does nothing.
  template <typename Function>
  void Resolve(Function& function, const char* symbol) {
    if (void* address = Find(symbol)) function = reinterpret_cast<Function>(address);
  }

  // The address of a symbol that the library, or one it depends on, may lack; null then, and
  // no failure is recorded.
  void* FindOptional(const char* symbol);

  bool ok() const { return error_.empty(); }
  // The loader's text for the first failure.
  const std::string& error() const { return error_; }

 private:
  void* Find(const char* symbol);

  void* handle_ = nullptr;
  std::string error_;
};

}  // namespace net
