#include "account/compound_file.h"

#include <cstdint>

namespace tplpush::account {
namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Whether the 128-byte directory entry at `at` names a stream or storage `name`.
bool EntryNamed(std::string_view bytes, std::size_t at, std::string_view name) {
  const std::size_t length = (name.size() + 1) * 2;
  if (static_cast<unsigned char>(bytes[at + 0x40]) != length || bytes[at + 0x41] != 0) return false;
  const unsigned char type = static_cast<unsigned char>(bytes[at + 0x42]);
  if (type != 1 && type != 2) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = bytes[at + 2 * i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    char n = name[i];
    if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (c != n || bytes[at + 2 * i + 1] != 0) return false;
  }
  return true;
}

}  // namespace

CompoundKind KindOfCompoundFile(std::string_view bytes) {
  if (bytes.size() < 512 || bytes.substr(0, 8) != kSignature) return CompoundKind::kNotCompound;
  const unsigned shift = static_cast<unsigned char>(bytes[0x1E]);
  const std::size_t sector = shift == 12 ? 4096 : 512;
  // Directory entries sit at 128-byte steps within sectors, so every such
  // place after the header is looked at: no chain is followed, and a
  // broken chain cannot send the reading astray.
  bool encryptionInfo = false, encryptedPackage = false, workbook = false;
  for (std::size_t at = sector; at + 128 <= bytes.size(); at += 128) {
    encryptionInfo |= EntryNamed(bytes, at, "EncryptionInfo");
    encryptedPackage |= EntryNamed(bytes, at, "EncryptedPackage");
    workbook |= EntryNamed(bytes, at, "Workbook") || EntryNamed(bytes, at, "Book");
  }
  if (encryptionInfo && encryptedPackage) return CompoundKind::kEncrypted;
  if (workbook) return CompoundKind::kXls;
  return CompoundKind::kOther;
}

}  // namespace tplpush::account
