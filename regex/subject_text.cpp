/*
 * Holds GB18030 bytes together with their UTF-16 units and a sparse map from units back to bytes.
 * The constructor alternates AppendAscii for ASCII stretches with runs of whole multi-byte
 * characters sent to iconv, putting one U+FFFD for each stray byte or rejected character. It then
 * walks the bytes again with Step to set a checkpoint every kStride units. ByteOffset starts from
 * a checkpoint at or before the wanted unit and steps one character at a time, so Step must count
 * units exactly as the conversion produced them.
 */
#include "regex/subject_text.h"

#include <cerrno>
#include <utility>

#include "text/char_length.h"
#include "text/iconv_handle.h"
#include "text/utf.h"

namespace tplpush::regex {
namespace {

constexpr std::size_t kStride = 32;
constexpr char16_t kReplacementChar = 0xFFFD;

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// The engine is told the units are valid UTF-16; make sure of it.
void ReplaceLoneSurrogates(std::u16string& units) {
  // A valid pair is skipped whole; each lone surrogate becomes one U+FFFD, so the unit count and
  // the map built from it do not change.
  for (std::size_t i = 0; i < units.size(); ++i) {
    if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(units[i]) || IsLowSurrogate(units[i])) {
      units[i] = kReplacementChar;
    }
  }
}

// Converts one run of whole multi-byte characters, appending its units. A
// character iconv rejects becomes U+FFFD and conversion resumes after it.
void ConvertRun(iconv_t cd, std::string_view run, std::u16string& units, std::string& scratch) {
  std::size_t done = 0;
  while (done < run.size()) {
    std::string_view rest = run.substr(done);
    // A GB18030 character never needs more UTF-16 bytes than it has bytes, so this room always
    // holds the whole run.
    scratch.resize(rest.size() * 2 + 8);
    char* in = const_cast<char*>(rest.data());
    std::size_t inLeft = rest.size();
    char* out = scratch.data();
    std::size_t outLeft = scratch.size();
    bool failed = false;
    // With no converter, every character of the run fails in turn and becomes one U+FFFD.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
      failed = true;
    } else if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      failed = true;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    std::size_t produced = scratch.size() - outLeft;
    for (std::size_t i = 0; i + 1 < produced; i += 2) {
      units.push_back(static_cast<char16_t>(static_cast<unsigned char>(scratch[i]) |
                                            (static_cast<unsigned char>(scratch[i + 1]) << 8)));
    }
    done += rest.size() - inLeft;
    if (failed && done < run.size()) {
      // The rejected character: whole runs hold whole characters only.
      units.push_back(kReplacementChar);
      // Skips exactly the rejected character, for example four bytes for a four-byte one, so the
      // next round starts on a character boundary.
      done += text::Gb18030CharLength(run, done);
    } else if (failed) {
      break;
    }
  }
}

}  // namespace

SubjectText::SubjectText(Text bytes) : bytes_(std::move(bytes)) {
  text::IconvHandle cd("UTF-16LE", "GB18030");
  std::string scratch;
  // There are never more units than bytes: one per ASCII or rejected byte, one per two-byte
  // character and at most two per four-byte character.
  units_.reserve(bytes_.size());
  std::size_t offset = 0;
  const std::size_t n = bytes_.size();
  while ((offset = text::AppendAscii(units_, bytes_, offset)) < n) {
    // A run of structurally whole multi-byte characters goes to iconv at once.
    std::size_t runEnd = offset;
    while (runEnd < n && static_cast<unsigned char>(bytes_[runEnd]) >= 0x80) {
      std::size_t len = text::Gb18030CharLength(bytes_, runEnd);
      if (len == 1) break;
      runEnd += len;
    }
    if (runEnd == offset) {
      units_.push_back(kReplacementChar);
      ++offset;
      continue;
    }
    ConvertRun(cd.get(), std::string_view(bytes_).substr(offset, runEnd - offset), units_, scratch);
    offset = runEnd;
  }
  units_.shrink_to_fit();
  ReplaceLoneSurrogates(units_);

  std::size_t byte = 0;
  std::size_t unit = 0;
  while (byte < n) {
    // Checkpoint k goes at the first character boundary at or past unit k*32; if a pair spans
    // units 31 and 32, checkpoint 1 is at unit 33.
    if (unit >= checkpoints_.size() * kStride) checkpoints_.push_back({unit, byte});
    Step(byte, unit);
  }
}

void SubjectText::Step(std::size_t& byte, std::size_t& unit) const {
  std::size_t len = text::Gb18030CharLength(bytes_, byte);
  std::size_t width = 1;
  if (len > 1 && unit < units_.size() && IsHighSurrogate(units_[unit])) width = 2;
  byte += len;
  unit += width;
}

std::size_t SubjectText::ByteOffset(std::size_t unitOffset) const {
  if (unitOffset >= units_.size() || checkpoints_.empty()) return bytes_.size();
  std::size_t index = unitOffset / kStride;
  if (index >= checkpoints_.size()) index = checkpoints_.size() - 1;
  while (index > 0 && checkpoints_[index].unit > unitOffset) --index;
  std::size_t byte = checkpoints_[index].byte;
  std::size_t unit = checkpoints_[index].unit;
  while (byte < bytes_.size()) {
    std::size_t nextByte = byte;
    std::size_t nextUnit = unit;
    Step(nextByte, nextUnit);
    if (nextUnit > unitOffset) return byte;
    byte = nextByte;
    unit = nextUnit;
  }
  return bytes_.size();
}

}  // namespace tplpush::regex
