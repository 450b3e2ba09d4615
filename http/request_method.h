#pragma once
// The request method of both request routines (HttpFetch, HttpFetchObject).
namespace tplpush::http {

// The values are the method numbers the routines have always taken. A number
// that still arrives as a Method (a stored or configured number cast to it)
// and is none of these is sent as kGet.
enum class Method : int {
  kGet = 0,
  kPost = 1,
  kHead = 2,
  kPut = 3,
  kOptions = 4,
  kDelete = 5,
  kTrace = 6,
  kConnect = 7,
};

// `method` when it is one of the eight above; kGet for any other value.
constexpr Method KnownMethod(Method method) {
  const int value = static_cast<int>(method);
  return value >= static_cast<int>(Method::kGet) && value <= static_cast<int>(Method::kConnect)
             ? method
             : Method::kGet;
}

// The verb as it goes out on the request line: "GET", "POST", ... "CONNECT";
// that of kGet for any other value.
constexpr const char* MethodName(Method method) {
  constexpr const char* kNames[] = {"GET", "POST", "HEAD", "PUT", "OPTIONS", "DELETE", "TRACE", "CONNECT"};
  return kNames[static_cast<int>(KnownMethod(method))];
}

}  // namespace tplpush::http
