#pragma once
// What an OLE2 compound file (the container of old .xls files and of
// password-protected Office files) holds, told from its directory.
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

}  // namespace tplpush::account
