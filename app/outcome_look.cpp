/*
 * Sorts a result cell into an outcome kind and looks up how that kind is drawn in a single table,
 * so a kind's background, mark and mark colour always come from the same entry. kNone has no
 * entry, and each getter answers it with an invalid colour or an empty string.
 */
#include "app/outcome_look.h"

namespace tplpush::app {

// Tested in order: exactly "ok", exactly "未发送", then any text beginning "无应答" such as "无应答，可能已送达";
// anything else, e.g. "已取消关注(43004)", counts as refused.
OutcomeKind OutcomeKindOf(const QString& resultCell) {
  if (resultCell.isEmpty()) return OutcomeKind::kNone;
  if (resultCell == QLatin1String("ok")) return OutcomeKind::kAccepted;
  if (resultCell == QStringLiteral(u"未发送")) return OutcomeKind::kNotSent;
  if (resultCell.startsWith(QStringLiteral(u"无应答"))) return OutcomeKind::kNoReply;
  return OutcomeKind::kRefused;
}

namespace {

// How each outcome but kNone shows: the row's background, the mark and the
// mark's colour.
struct OutcomeLook {
  OutcomeKind kind;
  QRgb background;
  char16_t mark;
  QRgb markColour;
};

constexpr OutcomeLook kOutcomeLooks[] = {
    {OutcomeKind::kAccepted, qRgb(226, 243, 226), u'✔', qRgb(0, 128, 0)},
    {OutcomeKind::kRefused, qRgb(251, 225, 225), u'✘', qRgb(204, 0, 0)},
    {OutcomeKind::kNotSent, qRgb(234, 234, 234), u'◯', qRgb(64, 96, 176)},
    {OutcomeKind::kNoReply, qRgb(255, 242, 204), u'?', qRgb(168, 96, 0)},
};

// Null for kNone.
const OutcomeLook* LookOf(OutcomeKind kind) {
  for (const OutcomeLook& look : kOutcomeLooks)
    if (look.kind == kind) return &look;
  return nullptr;
}

}  // namespace

QColor OutcomeBackground(OutcomeKind kind) {
  const OutcomeLook* look = LookOf(kind);
  return look != nullptr ? QColor(look->background) : QColor();
}

QString OutcomeMark(OutcomeKind kind) {
  const OutcomeLook* look = LookOf(kind);
  return look != nullptr ? QString(QChar(look->mark)) : QString();
}

QColor OutcomeMarkColour(OutcomeKind kind) {
  const OutcomeLook* look = LookOf(kind);
  return look != nullptr ? QColor(look->markColour) : QColor();
}

}  // namespace tplpush::app
