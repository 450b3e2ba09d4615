// The first TLS record of a connection (the client's hello, or its first
// part), gathered before the connection gets any TLS state: a client that
// trickles its hello in costs only the bytes it has sent.
#pragma once

#include <cstddef>
#include <string>

namespace tplpush::relay {

class TlsFirstRecord {
 public:
  static constexpr std::size_t kHeaderBytes = 5;
  static constexpr std::size_t kMaxLength = 16384;  // a record's plaintext, at most 2^14 bytes
  static constexpr std::size_t kMinRead = 256;

  // Room for the next read: never past the end of the record, and at most
  // as much as has come so far (kMinRead at first). Commit what was read.
  char* Space(std::size_t& size);
  void Commit(std::size_t read);

  bool Complete() const { return NotTls() ? false : Missing() == 0; }
  // The bytes so far cannot start a TLS handshake record.
  bool NotTls() const;
  // Bytes still to come for a complete record.
  std::size_t Missing() const;
  std::size_t Size() const { return have_; }

  // The record's bytes; the object is empty afterwards.
  std::string Take();

 private:
  std::string bytes_;  // the first have_ bytes hold what came
  std::size_t have_ = 0;
};

}  // namespace tplpush::relay
