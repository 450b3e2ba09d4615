#pragma once
// The owner of a C library's handle: a std::unique_ptr that frees the handle
// with the library's own release function when it goes out of scope.
//
//   using CurlEasy = handles::CHandle<CURL, curl_easy_cleanup>;
#include <memory>

namespace tplpush::handles {

template <auto Free>
struct FreeWith {
  template <typename T>
  void operator()(T* handle) const noexcept {
    Free(handle);
  }
};

template <typename T, auto Free>
using CHandle = std::unique_ptr<T, FreeWith<Free>>;

}  // namespace tplpush::handles
