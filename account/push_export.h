#pragma once
// One push's record as a table to export (table_export.h): each recipient
// of its plan with the values its message carried, what became of it in
// words, the platform's errcode, errmsg and msgid, and when.
#include "account/push_history.h"
#include "account/table_export.h"

namespace tplpush::account {

// Columns: 序号, openid, 备注, one per field the messages fill (by its key,
// e.g. "thing1", in the order they first appear), 跳转链接 when a message
// has one, then 结果, errcode, errmsg, msgid, 时间. A message that cannot be
// read leaves its value cells empty; the rest of its row stands.
ExportTable PushTable(const RecordedPush& push);

// What the 结果 column says: "成功", "被拒绝", "未发送" (also while a
// recipient has no outcome yet) or "无应答，可能已送达".
Text OutcomeInWords(const std::optional<PushOutcomeKind>& outcome);

}  // namespace tplpush::account
