#include "account/csv_table.h"

#include <csv.h>

#include <algorithm>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A libcsv parser, freed on every way out.
class CsvParser {
 public:
  CsvParser() : ready_(csv_init(&parser_, 0) == 0) {}
  ~CsvParser() {
    if (ready_) csv_free(&parser_);
  }
  CsvParser(const CsvParser&) = delete;
  CsvParser& operator=(const CsvParser&) = delete;
  bool Ready() const { return ready_; }
  csv_parser* get() { return &parser_; }

 private:
  csv_parser parser_{};
  const bool ready_;
};

// Receives the fields and record ends libcsv reports, and hands each record
// to `Sink`: its cells (a buffer reused from record to record) and its number.
template <typename Sink>
struct RecordReader {
  Sink& sink;
  std::vector<Text> row{};
  std::size_t fields = 0;
  std::size_t rowNumber = 0;

  static void OnField(void* field, std::size_t size, void* self) {
    auto* reader = static_cast<RecordReader*>(self);
    if (reader->fields == reader->row.size()) reader->row.emplace_back();
    reader->row[reader->fields++].assign(static_cast<const char*>(field), size);
  }
  static void OnRecordEnd(int, void* self) {
    auto* reader = static_cast<RecordReader*>(self);
    reader->row.resize(reader->fields);
    reader->sink(reader->row, ++reader->rowNumber);
    reader->fields = 0;
  }
};

template <typename Sink>
void ReadRecords(std::string_view bytes, Sink& sink) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  // Program text is GB18030, where no byte of a multi-byte character is a
  // comma, a quote or a line break: GB18030 bytes are parsed as they are,
  // UTF-8 is converted first.
  Text converted;
  const bool ascii =
      std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  if (!ascii && IsValidUtf8(bytes)) {
    converted = text::Utf16ToGbk(text::Utf8ToUtf16(bytes));
    bytes = converted;
  }
  RecordReader<Sink> reader{sink};
  CsvParser parser;
  if (!parser.Ready()) return;
  csv_parse(parser.get(), bytes.data(), bytes.size(), &RecordReader<Sink>::OnField,
            &RecordReader<Sink>::OnRecordEnd, &reader);
  csv_fini(parser.get(), &RecordReader<Sink>::OnField, &RecordReader<Sink>::OnRecordEnd, &reader);
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  while (i < n) {
    // Runs of ASCII, eight bytes at a time where they fit.
    while (i + 8 <= n) {
      std::uint64_t word = 0;
      for (int k = 0; k < 8; ++k)
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i + k])) << (8 * k);
      if ((word & 0x8080808080808080ULL) != 0) break;
      i += 8;
    }
    if (i >= n) break;
    const auto lead = static_cast<unsigned char>(bytes[i]);
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > n) return false;
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    if (second < low || second > high) return false;
    for (std::size_t k = 2; k < length; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

CsvEncoding DetectCsvEncoding(std::string_view bytes) {
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) bytes.remove_prefix(kUtf8Bom.size());
  return IsValidUtf8(bytes) ? CsvEncoding::kUtf8 : CsvEncoding::kGb18030;
}

FollowerTable ReadCsvTable(std::string_view bytes) {
  FollowerTable table;
  auto sink = [&table](std::vector<Text>& cells, std::size_t rowNumber) {
    table.rows.push_back(cells);
    table.rowNumbers.push_back(rowNumber);
  };
  ReadRecords(bytes, sink);
  return table;
}

void ForEachCsvRecord(std::string_view bytes,
                      const std::function<void(std::vector<Text>& cells, std::size_t number)>& record) {
  ReadRecords(bytes, record);
}

FollowerFile ReadCsvFollowers(std::string_view bytes) {
  FollowerRows rows;
  auto sink = [&rows](std::vector<Text>& cells, std::size_t rowNumber) { rows.Add(cells, rowNumber); };
  ReadRecords(bytes, sink);
  return rows.Finish();
}

}  // namespace tplpush::account
