#pragma once
// RAII owner of one iconv conversion descriptor.
#include <iconv.h>

#include <string>
#include <string_view>

namespace tplpush::text {

class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
  ~IconvHandle() {
    if (valid()) iconv_close(cd_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;

  bool valid() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// The calling thread's own open descriptor from `from` to `to`: opened on
// first use and closed when the thread ends, so that converting one short
// piece after another does not open one each time. Between conversions it
// is in its initial state (IconvAppend leaves it so); invalid when iconv
// does not know one of the encodings. The names are compared as text.
IconvHandle& ThreadIconv(const char* to, const char* from);

// Converts all of `in` with iconv from `from` to `to`. Where the input holds a
// sequence that cannot be converted, `skipUnit` input bytes are passed over and
// `replacement` (already in the target encoding) is written instead; the rest
// converts. Returns false when iconv does not know one of the encodings.
// As IconvConvert, through an open handle, appending to `out`; the handle is
// back in its initial state afterwards, ready for the next piece.
void IconvAppend(IconvHandle& cd, std::string_view in, std::size_t skipUnit, std::string_view replacement,
                 std::string& out);

bool IconvConvert(const char* to, const char* from, std::string_view in, std::size_t skipUnit,
                  std::string_view replacement, std::string& out);

}  // namespace tplpush::text
