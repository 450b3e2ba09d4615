#pragma once
// How the follower list shows a row's push outcome besides the text of its
// result column: a background colour for the whole row and a mark beside the
// row's number, so that the outcome shows while the result column is out of
// sight. Both follow from the result column's text alone, as the push writes
// it: "ok"; a refusal with its errcode ("已取消关注(43004)"); "未发送";
// "无应答，可能已送达".
#include <QColor>
#include <QString>

namespace tplpush::app {

enum class OutcomeKind { kNone, kAccepted, kRefused, kNotSent, kNoReply };

// kNone for an empty cell; a text the push does not write counts as refused.
OutcomeKind OutcomeKindOf(const QString& resultCell);

// A light colour; invalid for kNone (the list's own background).
QColor OutcomeBackground(OutcomeKind kind);

// One character ("✔", "✘", "◯", "?"); "" for kNone.
QString OutcomeMark(OutcomeKind kind);

// The mark's colour; invalid for kNone.
QColor OutcomeMarkColour(OutcomeKind kind);

}  // namespace tplpush::app
