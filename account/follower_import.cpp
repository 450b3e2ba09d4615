#include "account/follower_import.h"

#include <fstream>
#include <optional>

#include "account/csv_table.h"
#include "account/xlsx_table.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

FollowerFile Failed(const Text& why) {
  FollowerFile file;
  file.error = why;
  return file;
}

}  // namespace

FollowerFile ImportFollowerFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return Failed(text::Literal("打不开文件"));
  char magic[4] = {};
  in.read(magic, sizeof magic);
  const bool zip = in.gcount() == 4 && std::string_view(magic, 4) == std::string_view("PK\x03\x04", 4);
  if (zip) {
    in.close();
    Text error;
    std::optional<FollowerTable> table = ReadXlsxTable(path, error);
    if (!table) return Failed(error);
    return FollowersOfTable(std::move(*table));
  }
  in.clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) return Failed(text::Literal("打不开文件"));
  if (static_cast<std::uint64_t>(size) > kMaxFollowerFileBytes) return Failed(text::Literal("文件太大"));
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.seekg(0);
  if (!in.read(bytes.data(), size)) return Failed(text::Literal("读不了文件"));
  return ReadCsvFollowers(bytes);
}

}  // namespace tplpush::account
