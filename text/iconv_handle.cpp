#include "text/iconv_handle.h"

#include <cerrno>
#include <memory>
#include <vector>

namespace tplpush::text {

void IconvAppend(IconvHandle& cd, std::string_view in, std::size_t skipUnit, std::string_view replacement,
                 std::string& out) {
  char* src = const_cast<char*>(in.data());
  std::size_t srcLeft = in.size();
  char buffer[4096];
  while (srcLeft > 0) {
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    std::size_t rc = iconv(cd.get(), &src, &srcLeft, &dst, &dstLeft);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (rc != static_cast<std::size_t>(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ or EINVAL: an invalid or truncated sequence. Replace one unit and
    // go on with the rest; reset the shift state first.
    iconv(cd.get(), nullptr, nullptr, nullptr, nullptr);
    std::size_t skip = skipUnit < srcLeft ? skipUnit : srcLeft;
    src += skip;
    srcLeft -= skip;
    out.append(replacement);
  }
  char* dst = buffer;
  std::size_t dstLeft = sizeof buffer;
  iconv(cd.get(), nullptr, nullptr, &dst, &dstLeft);
  out.append(buffer, static_cast<std::size_t>(dst - buffer));
}

namespace {

struct OpenIconv {
  std::string to;
  std::string from;
  std::unique_ptr<IconvHandle> handle;
};

}  // namespace

IconvHandle& ThreadIconv(const char* to, const char* from) {
  // The one piece of state text/ keeps: each thread's descriptors, a few
  // encoding pairs at most.
  thread_local std::vector<OpenIconv> open;
  for (OpenIconv& o : open)
    if (o.to == to && o.from == from) return *o.handle;
  open.push_back({to, from, std::make_unique<IconvHandle>(to, from)});
  return *open.back().handle;
}

bool IconvConvert(const char* to, const char* from, std::string_view in, std::size_t skipUnit,
                  std::string_view replacement, std::string& out) {
  IconvHandle& cd = ThreadIconv(to, from);
  if (!cd.valid()) return false;
  out.clear();
  out.reserve(in.size() * 2 + 16);
  IconvAppend(cd, in, skipUnit, replacement, out);
  return true;
}

}  // namespace tplpush::text
