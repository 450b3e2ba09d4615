#pragma once
// Reading and writing single values of an INI file, with the rules of the
// classic "private profile" functions:
//
// - A file keeps its encoding (see ini_text_form.h): one in GB18030, as tools
//   on Windows write it, holds text as it is given (the program's code page),
//   so files written in GBK read unchanged; one in UTF-8 (also a new file, or
//   one of ASCII alone) is read as UTF-8 and stays UTF-8: names and values
//   are converted at its border.
// - Section and key names match ignoring ASCII case; surrounding blanks of
//   names and values in the file do not count.
// - Leading characters up to 0x20 of the path, the section and the key are
//   skipped; every argument counts up to its first 0 byte.
// - A missing file, section or key reads as ""; a value is cut to 10239 bytes.
// - A write replaces only the value it names: every other line of the file,
//   its order and its line breaks stay as they were, byte for byte. New lines
//   end in the file's own break (its first: LF or CR LF); a new file's in LF.
// - A value ends at its first line break: "abc\r\n" is stored as the line
//   "key=abc" and reads back as "abc"; whatever followed a break inside a value
//   is dropped rather than written as lines of its own.
#include <cstddef>
#include <string>

#include "store/file_replace.h"
#include "text/types.h"

namespace tplpush::store {

inline constexpr std::size_t kIniValueMaxBytes = 10239;

Text IniRead(const std::string& path, const Text& section, const Text& key);

// Whether a section and key can be stored as names (see IniWrite): a write
// with names that pass this fails only because of the file or its folder.
bool IniNamesStorable(const Text& section, const Text& key);

// False when nothing was written: an empty section or key, a section or key
// that cannot be stored as a name (it holds a line break, or the key starts
// with '[' and would read as a section), an unreadable existing file, or a
// folder/file that cannot be written (the file then stays as it was). The
// file is read, changed and replaced whole under its lock (file_lock.h), so
// the write changes only this value on the file as it is at that moment; it
// is replaced through a temporary file in the same folder (file_replace.h),
// keeping its permissions unless `access` is kOwnerOnly; a new file is
// readable and writable by its owner only.
bool IniWrite(const std::string& path, const Text& section, const Text& key, const Text& value,
              FileAccess access = FileAccess::kKeep);

}  // namespace tplpush::store
