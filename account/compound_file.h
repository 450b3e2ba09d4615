#pragma once
// What an OLE2 compound file (the container of old .xls files and of
// password-protected Office files) holds, told from its directory.
#include <optional>
#include <string>
#include <string_view>

namespace tplpush::account {

enum class CompoundKind {
  kNotCompound,  // no compound file's signature
  kEncrypted,    // an Office file saved with a password (EncryptionInfo, EncryptedPackage)
  kXls,          // an old Excel workbook (a Workbook or Book stream)
  kOther,        // some other document (Word, PowerPoint, ...)
};

// `bytes`: the whole file.
CompoundKind KindOfCompoundFile(std::string_view bytes);

// The bytes of the stream `name` (any case) in the root of the compound file
// `bytes`; nullopt when there is none, when it lives in the small-stream
// area (under 4096 bytes) or when the file's chains are broken.
std::optional<std::string> CompoundStream(std::string_view bytes, std::string_view name);

}  // namespace tplpush::account
