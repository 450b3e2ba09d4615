#include "app/outcome_look.h"

namespace tplpush::app {

OutcomeKind OutcomeKindOf(const QString& resultCell) {
  if (resultCell.isEmpty()) return OutcomeKind::kNone;
  if (resultCell == QLatin1String("ok")) return OutcomeKind::kAccepted;
  if (resultCell == QStringLiteral(u"未发送")) return OutcomeKind::kNotSent;
  if (resultCell.startsWith(QStringLiteral(u"无应答"))) return OutcomeKind::kNoReply;
  return OutcomeKind::kRefused;
}

QColor OutcomeBackground(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kAccepted:
      return {226, 243, 226};
    case OutcomeKind::kRefused:
      return {251, 225, 225};
    case OutcomeKind::kNotSent:
      return {234, 234, 234};
    case OutcomeKind::kNoReply:
      return {255, 242, 204};
    case OutcomeKind::kNone:
      break;
  }
  return {};
}

QString OutcomeMark(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kAccepted:
      return QStringLiteral(u"✔");
    case OutcomeKind::kRefused:
      return QStringLiteral(u"✘");
    case OutcomeKind::kNotSent:
      return QStringLiteral(u"◯");
    case OutcomeKind::kNoReply:
      return QStringLiteral("?");
    case OutcomeKind::kNone:
      break;
  }
  return {};
}

QColor OutcomeMarkColour(OutcomeKind kind) {
  switch (kind) {
    case OutcomeKind::kAccepted:
      return {0, 128, 0};
    case OutcomeKind::kRefused:
      return {204, 0, 0};
    case OutcomeKind::kNotSent:
      return {64, 96, 176};
    case OutcomeKind::kNoReply:
      return {168, 96, 0};
    case OutcomeKind::kNone:
      break;
  }
  return {};
}

}  // namespace tplpush::app
