#pragma once
// Opens a file of followers with their own values: CSV, a sheet of an Excel
// workbook (.xlsx) or of an old one (.xls), told apart by the file's bytes.
// A workbook saved with a password, and a file that is no spreadsheet at
// all (another Office document, a picture, a PDF, an archive), is said in
// words.
#include <string>
#include <vector>

#include "account/follower_table.h"
#include "account/import_options.h"

namespace tplpush::account {

inline constexpr std::size_t kMaxFollowerFileBytes = 512u << 20;

// The followers of the file at `path` (see FollowerRows), read with the
// administrator's `options`; `error` says why a file could not be used at all.
FollowerFile ImportFollowerFile(const std::string& path, const ImportOptions& options = {});

// The sheets a workbook file offers to choose from (its visible worksheets,
// in order); empty for a CSV file or one that cannot be read.
std::vector<Text> WorkbookSheets(const std::string& path);

}  // namespace tplpush::account
