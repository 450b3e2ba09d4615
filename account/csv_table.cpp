#include "account/csv_table.h"

#include <csv.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "account/csv_text.h"
#include "account/openid_check.h"
#include "text/literal.h"

namespace tplpush::account {
namespace {

// A libcsv parser in strict mode, freed on every way out.
class CsvParser {
 public:
  explicit CsvParser(char separator) : ready_(csv_init(&parser_, CSV_STRICT | CSV_STRICT_FINI) == 0) {
    if (!ready_) return;
    csv_set_delim(&parser_, static_cast<unsigned char>(separator));
    // Blanks around a field are part of it, as a spreadsheet shows them.
    csv_set_space_func(&parser_, [](unsigned char) { return 0; });
  }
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

bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

// The end of the line starting at `from`: just past its LF, CR LF or lone
// CR, or the end of the text.
std::size_t LineEnd(std::string_view text, std::size_t from) {
  const char* begin = text.data() + from;
  const std::size_t rest = text.size() - from;
  const auto* lf = static_cast<const char*>(std::memchr(begin, '\n', rest));
  const std::size_t upTo = lf ? static_cast<std::size_t>(lf - begin) : rest;
  if (const auto* cr = static_cast<const char*>(std::memchr(begin, '\r', upTo))) {
    const std::size_t at = from + static_cast<std::size_t>(cr - begin);
    if (at + 1 < text.size() && text[at + 1] == '\n') return at + 2;
    return at + 1;
  }
  return lf ? from + upTo + 1 : text.size();
}

// The line breaks in [from, to): LF, CR LF and lone CR, one each.
std::size_t LinesIn(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t lines = 0;
  for (std::size_t i = from; i < to; ++i)
    if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) ++lines;
  return lines;
}

// Characters of program text in [from, to).
std::size_t CharactersIn(std::string_view text, std::size_t from, std::size_t to) {
  std::size_t characters = 0;
  for (std::size_t i = from; i < to; ++characters) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80)
      i += 1;
    else if (i + 1 < text.size() && text[i + 1] >= 0x30 && text[i + 1] <= 0x39)
      i += 4;
    else
      i += 2;
  }
  return characters;
}

// Where a record that cannot be read ends, lexed as RFC 4180 does: a quote
// opens a quoted field only at a field's start. `quote` is the last opening
// quote, which is still open when `open` is true (the text ended inside it).
struct RecordEnd {
  std::size_t end = 0;
  bool open = false;
  std::size_t quote = 0;
};

enum class Lex { kFieldStart, kUnquoted, kQuoted, kAfterQuote };

RecordEnd FindRecordEnd(std::string_view text, std::size_t from, Lex state, char separator) {
  RecordEnd found;
  for (std::size_t i = from; i < text.size(); ++i) {
    const char c = text[i];
    switch (state) {
      case Lex::kFieldStart:
      case Lex::kUnquoted:
      case Lex::kAfterQuote:
        if (c == '"' && state == Lex::kFieldStart) {
          state = Lex::kQuoted;
          found.quote = i;
        } else if (c == '"' && state == Lex::kAfterQuote) {
          state = Lex::kQuoted;
        } else if (c == separator) {
          state = Lex::kFieldStart;
        } else if (IsLineBreak(c)) {
          found.end = c == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? i + 2 : i + 1;
          return found;
        } else {
          state = Lex::kUnquoted;
        }
        break;
      case Lex::kQuoted:
        if (c == '"') state = Lex::kAfterQuote;
        break;
    }
  }
  found.end = text.size();
  found.open = state == Lex::kQuoted;
  return found;
}

Text UnclosedQuote(std::string_view text, std::size_t quote) {
  return text::Literal("文件第") + std::to_string(LinesIn(text, 0, quote) + 1) +
         text::Literal("行有一个引号到文件末尾都没有结束，整个文件未导入：请检查这一行的引号");
}

// Feeds libcsv a line at a time, so that each record's line is known, and
// takes the rows it cannot read out of its way. Sink has
// Record(cells, row, line) and Unreadable(cells, problem).
template <typename Sink>
class StrictReader {
 public:
  // `lastRecordMayBeCut`: the text may end inside a quoted field of its
  // last record (a file whose writer was stopped), which is then read as
  // far as it goes.
  StrictReader(std::string_view text, char separator, Sink& sink, bool lastRecordMayBeCut = false)
      : text_(text), separator_(separator), sink_(sink), lastRecordMayBeCut_(lastRecordMayBeCut) {}

  std::optional<Text> Run() {
    CsvParser parser(separator_);
    if (!parser.Ready()) return text::Literal("内存不足，读不了文件");
    std::size_t pos = 0;
    std::size_t line = 1;
    while (pos < text_.size()) {
      const std::size_t end = LineEnd(text_, pos);
      const std::string_view chunk = text_.substr(pos, end - pos);
      if (!inRecord_ && IsLineBreak(chunk.front()) && (chunk.size() == 1 || chunk == "\r\n")) {
        ++row_;  // an empty line is an empty row
        ++line;
        pos = end;
        continue;
      }
      if (!inRecord_) {
        inRecord_ = true;
        recordLine_ = line;
        recordStart_ = pos;
      }
      const std::size_t done =
          csv_parse(parser.get(), chunk.data(), chunk.size(), &OnField, &OnRecordEnd, this);
      if (done < chunk.size()) {
        if (csv_error(parser.get()) != CSV_EPARSE) return text::Literal("内存不足，读不了文件");
        const std::size_t at = pos + done;
        RowProblem problem{.row = ++row_,
                           .fault = RowFault::kStrayQuote,
                           .column = fields_ + 1,
                           .line = line,
                           .character = CharactersIn(text_, pos, at) + 1};
        csv_fini(parser.get(), nullptr, nullptr, nullptr);  // back to a row's start
        cells_.resize(fields_);
        fields_ = 0;
        inRecord_ = false;
        sink_.Unreadable(cells_, std::move(problem));
        const RecordEnd rest = FindRecordEnd(text_, at, Lex::kUnquoted, separator_);
        if (rest.open) return UnclosedQuote(text_, rest.quote);
        line += LinesIn(text_, pos, rest.end);
        pos = rest.end;
        continue;
      }
      ++line;
      pos = end;
    }
    if (csv_fini(parser.get(), &OnField, &OnRecordEnd, this) != 0) {
      if (!lastRecordMayBeCut_)
        return UnclosedQuote(text_, FindRecordEnd(text_, recordStart_, Lex::kFieldStart, separator_).quote);
      csv_set_opts(parser.get(), CSV_STRICT);
      csv_fini(parser.get(), &OnField, &OnRecordEnd, this);
    }
    return std::nullopt;
  }

 private:
  static void OnField(void* field, std::size_t size, void* self) {
    auto* reader = static_cast<StrictReader*>(self);
    if (reader->fields_ == reader->cells_.size()) reader->cells_.emplace_back();
    reader->cells_[reader->fields_++].assign(static_cast<const char*>(field), size);
  }
  static void OnRecordEnd(int, void* self) {
    auto* reader = static_cast<StrictReader*>(self);
    reader->cells_.resize(reader->fields_);
    reader->fields_ = 0;
    reader->inRecord_ = false;
    reader->sink_.Record(reader->cells_, ++reader->row_, reader->recordLine_);
  }

  std::string_view text_;
  char separator_;
  Sink& sink_;
  bool lastRecordMayBeCut_;
  std::vector<Text> cells_;
  std::size_t fields_ = 0;
  std::size_t row_ = 0;
  bool inRecord_ = false;
  std::size_t recordLine_ = 0;
  std::size_t recordStart_ = 0;
};

// The cells of one line split at `separator`, quotes removed (a line of a
// header, read only to find the separator).
std::vector<std::string_view> SplitLine(std::string_view line, char separator) {
  std::vector<std::string_view> cells;
  std::size_t start = 0;
  bool quoted = false;
  for (std::size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] == '"') quoted = !quoted;
    if (i == line.size() || (!quoted && line[i] == separator)) {
      std::string_view cell = line.substr(start, i - start);
      if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"')
        cell = cell.substr(1, cell.size() - 2);
      cells.push_back(cell);
      start = i + 1;
    }
  }
  return cells;
}

constexpr std::array<char, 3> kSeparators = {',', '\t', ';'};

struct FollowerSink {
  FollowerRows& rows;
  void Record(std::vector<Text>& cells, std::size_t row, std::size_t line) { rows.Add(cells, row, line); }
  void Unreadable(std::vector<Text>& cells, RowProblem problem) {
    rows.AddUnreadable(cells, std::move(problem));
  }
};

}  // namespace

char CsvSeparator(std::string_view text, const std::optional<Text>& openidColumn) {
  std::optional<std::string_view> first;
  std::size_t pos = 0;
  for (std::size_t n = 0; n < kHeaderSearchRows && pos < text.size(); ++n) {
    const std::size_t end = LineEnd(text, pos);
    std::string_view line = text.substr(pos, end - pos);
    while (!line.empty() && IsLineBreak(line.back())) line.remove_suffix(1);
    pos = end;
    if (!first && line.find_first_not_of(" \t") != std::string_view::npos) first = line;
    for (const char separator : kSeparators)
      for (const std::string_view cell : SplitLine(line, separator))
        if (NamesOpenidColumn(cell, openidColumn)) return separator;
  }
  char most = ',';
  std::size_t mostCount = 0;
  if (first) {
    for (const char separator : kSeparators) {
      const std::size_t count = SplitLine(*first, separator).size() - 1;
      if (count > mostCount) {
        most = separator;
        mostCount = count;
      }
    }
  }
  return most;
}

std::optional<Text> ReadCsvRecords(std::string_view text, char separator, const CsvRecords& records) {
  struct Sink {
    const CsvRecords& records;
    void Record(std::vector<Text>& cells, std::size_t row, std::size_t line) {
      if (records.record) records.record(cells, row, line);
    }
    void Unreadable(std::vector<Text>& cells, RowProblem problem) {
      if (records.unreadable) records.unreadable(cells, std::move(problem));
    }
  } sink{records};
  return StrictReader<Sink>(text, separator, sink).Run();
}

void ForEachCsvRecord(std::string_view bytes,
                      const std::function<void(std::vector<Text>& cells, std::size_t number)>& record) {
  const CsvText text = DecodeCsvText(bytes);
  if (text.error) return;
  struct Sink {
    const std::function<void(std::vector<Text>&, std::size_t)>& record;
    void Record(std::vector<Text>& cells, std::size_t row, std::size_t) { record(cells, row); }
    void Unreadable(std::vector<Text>&, RowProblem) {}
  } sink{record};
  StrictReader<Sink>(text.text, ',', sink, true).Run();
}

FollowerFile ReadCsvFollowers(std::string_view bytes, const ImportOptions& options) {
  const CsvText text = DecodeCsvText(bytes);
  if (text.error) {
    FollowerFile file;
    file.error = text.error;
    return file;
  }
  FollowerRows rows(options, RowWidth::kHeader);
  // A follower's line holds at least an openid and a line break.
  std::size_t lines = 0;
  for (const char* at = text.text.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', text.text.data() + text.text.size() - at))); ++at)
    ++lines;
  rows.Reserve(std::min(lines, text.text.size() / (kOpenidLength + 1) + 1));
  rows.SetFreeOfControlCharacters(ControlCharacterFree(text.text));
  FollowerSink sink{rows};
  const std::optional<Text> refused =
      StrictReader<FollowerSink>(text.text, CsvSeparator(text.text, options.openidColumn), sink).Run();
  FollowerFile file = rows.Finish();
  if (refused) {
    file = FollowerFile();
    file.error = refused;
  }
  return file;
}

}  // namespace tplpush::account
