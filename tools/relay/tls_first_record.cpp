/*
 * Gathers a connection's first TLS record in a loop: the caller asks Space for room, reads into it
 * and calls Commit. NotTls rejects the bytes as soon as the header bytes received so far rule out
 * a handshake record, and Take hands the gathered bytes over.
 */
#include "tools/relay/tls_first_record.h"

#include <algorithm>

namespace tplpush::relay {
namespace {

constexpr unsigned char kHandshakeRecord = 0x16;
constexpr unsigned char kTlsMajorVersion = 0x03;

}  // namespace

bool TlsFirstRecord::NotTls() const {
  const auto byte = [this](std::size_t i) { return static_cast<unsigned char>(bytes_[i]); };
  // Each header byte is judged as soon as it arrives, so non-TLS is seen after the first byte.
  if (have_ >= 1 && byte(0) != kHandshakeRecord) return true;
  if (have_ >= 2 && byte(1) != kTlsMajorVersion) return true;
  if (have_ >= kHeaderBytes) {
    // Bytes 3 and 4 are a big-endian length: 0x02 0x00 gives 512.
    const std::size_t length = byte(3) << 8 | byte(4);
    return length == 0 || length > kMaxLength;
  }
  return false;
}

std::size_t TlsFirstRecord::Missing() const {
  if (have_ < kHeaderBytes) return kHeaderBytes - have_;
  const std::size_t length =
      static_cast<unsigned char>(bytes_[3]) << 8 | static_cast<unsigned char>(bytes_[4]);
  // For a length of 512 with 100 bytes held, 5 + 512 - 100 = 417 are missing.
  return kHeaderBytes + length - have_;
}

char* TlsFirstRecord::Space(std::size_t& size) {
  // For a 512-byte record: first 5 (the header), then min(512, 256) = 256, then min(256, 261) =
  // 256, which completes it. Room grows only as fast as the bytes come.
  size = std::min(Missing(), std::max(have_, kMinRead));
  // The buffer is sized for the read; Commit trims it back to what came.
  bytes_.resize(have_ + size);
  return bytes_.data() + have_;
}

void TlsFirstRecord::Commit(std::size_t read) {
  have_ += read;
  bytes_.resize(have_);
}

std::string TlsFirstRecord::Take() {
  std::string record = std::move(bytes_);
  record.resize(have_);
  bytes_ = std::string();
  have_ = 0;
  return record;
}

}  // namespace tplpush::relay
