/*
 * Recognizes OLE2 compound files and extracts one named stream from them. KindOfCompoundFile
 * checks the signature, then scans every 128-byte slot after the header for directory entry names
 * without following chains. This tells encrypted Office files from old workbooks. CompoundStream
 * reuses that check and rebuilds the FAT from header ids and any DIFAT chain. It then reads the
 * directory chain and follows the matching stream's chain. Sector ids are bounds-checked and chain
 * walks are capped by the sector count, so a malformed file yields nullopt.
 */
#include "account/compound_file.h"

#include <cstdint>
#include <vector>

namespace tplpush::account {
namespace {

constexpr std::string_view kSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Whether the 128-byte directory entry at `at` names a stream or storage `name`.
bool EntryNamed(std::string_view bytes, std::size_t at, std::string_view name) {
  // The stored length counts UTF-16 bytes including the terminator: "Book" needs (4 + 1) * 2 = 10.
  const std::size_t length = (name.size() + 1) * 2;
  if (static_cast<unsigned char>(bytes[at + 0x40]) != length || bytes[at + 0x41] != 0) return false;
  const unsigned char type = static_cast<unsigned char>(bytes[at + 0x42]);
  if (type != 1 && type != 2) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    // Names compare as UTF-16LE ASCII: each low byte, upper-cased, must match and each high byte
    // must be zero, so "workbook" matches "Workbook".
    char c = bytes[at + 2 * i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    char n = name[i];
    if (n >= 'a' && n <= 'z') n = static_cast<char>(n - 'a' + 'A');
    if (c != n || bytes[at + 2 * i + 1] != 0) return false;
  }
  return true;
}

std::uint32_t Read32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  // Little-endian: bytes 01 02 03 04 read as 0x04030201.
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

}  // namespace

CompoundKind KindOfCompoundFile(std::string_view bytes) {
  if (bytes.size() < 512 || bytes.substr(0, 8) != kSignature) return CompoundKind::kNotCompound;
  const unsigned shift = static_cast<unsigned char>(bytes[0x1E]);
  // A shift byte of 12 means 4096-byte sectors; any other value is taken as 512.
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

std::optional<std::string> CompoundStream(std::string_view bytes, std::string_view name) {
  if (KindOfCompoundFile(bytes) == CompoundKind::kNotCompound) return std::nullopt;
  constexpr std::uint32_t kEnd = 0xFFFFFFFE;
  const std::size_t sector = static_cast<unsigned char>(bytes[0x1E]) == 12 ? 4096 : 512;
  const std::size_t sectors = bytes.size() / sector;  // the header's place counts as one
  // The header fills the first sector's place, so id 0 starts at 512 with 512-byte sectors; valid
  // keeps ids whose whole sector lies inside the file.
  const auto offset = [&](std::uint32_t id) { return (static_cast<std::size_t>(id) + 1) * sector; };
  const auto valid = [&](std::uint32_t id) { return id + 1 < sectors; };
  // The FAT's sectors: 109 in the header, the rest in a chain of DIFAT sectors.
  std::vector<std::uint32_t> fatSectors;
  const std::uint32_t fatCount = Read32(bytes, 0x2C);
  for (std::size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i)
    fatSectors.push_back(Read32(bytes, 0x4C + 4 * i));
  for (std::uint32_t difat = Read32(bytes, 0x44), hops = 0; fatSectors.size() < fatCount && difat != kEnd;
       ++hops) {
    // More hops than the file has sectors means the chain loops.
    if (!valid(difat) || hops > sectors) return std::nullopt;
    // The last four bytes of each DIFAT sector hold the next DIFAT id, so only the entries before
    // them are FAT sector ids.
    for (std::size_t i = 0; i + 1 < sector / 4 && fatSectors.size() < fatCount; ++i)
      fatSectors.push_back(Read32(bytes, offset(difat) + 4 * i));
    difat = Read32(bytes, offset(difat) + sector - 4);
  }
  std::vector<std::uint32_t> fat;
  for (const std::uint32_t id : fatSectors) {
    if (!valid(id)) return std::nullopt;
    for (std::size_t i = 0; i < sector / 4; ++i) fat.push_back(Read32(bytes, offset(id) + 4 * i));
  }
  // A chain of sectors, read whole; nullopt when it loops or leaves the file.
  const auto chain = [&](std::uint32_t first, std::size_t size) -> std::optional<std::string> {
    std::string out;
    for (std::uint32_t id = first, hops = 0; id != kEnd && out.size() < size; id = fat[id], ++hops) {
      if (!valid(id) || id >= fat.size() || hops > sectors) return std::nullopt;
      out.append(bytes.substr(offset(id), sector));
    }
    if (out.size() < size) return std::nullopt;
    out.resize(size);
    return out;
  };
  std::string entries;
  for (std::uint32_t id = Read32(bytes, 0x30), hops = 0; id != kEnd; id = fat[id], ++hops) {
    if (!valid(id) || id >= fat.size() || hops > sectors) return std::nullopt;
    entries.append(bytes.substr(offset(id), sector));
  }
  const std::uint32_t cutoff = Read32(bytes, 0x38);
  for (std::size_t at = 0; at + 128 <= entries.size(); at += 128) {
    // EntryNamed also accepts type 1, so streams are picked out by type 2 here.
    if (!EntryNamed(entries, at, name) || entries[at + 0x42] != 2) continue;
    const std::uint32_t size = Read32(entries, at + 0x78);
    // A stream smaller than the cutoff read from the header is not in these sectors, so nullopt is
    // returned.
    if (size < cutoff) return std::nullopt;
    return chain(Read32(entries, at + 0x74), size);
  }
  return std::nullopt;
}

}  // namespace tplpush::account
