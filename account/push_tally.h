#pragma once
// What a push to all shows when it ends: the count of messages sent, how
// many failed, and why it stopped early; the tooltip names the commonest
// failures with their counts.
#include <map>

#include "account/push_engine.h"
#include "text/types.h"

namespace tplpush::account {

class PushTally {
 public:
  void Add(const PushOutcome& outcome);

  int sent() const { return sent_; }
  int failed() const { return failed_; }
  int accepted() const { return sent_ - failed_; }
  int notSent() const { return notSent_; }
  int noReply() const { return noReply_; }
  // The refusals by errcode, in errcode order.
  const std::map<long, int>& refusedByErrcode() const { return byErrcode_; }

  // "36", or "36（失败 19）" when any failed, followed by why the push
  // stopped early: "36（失败 1），今日额度已用完".
  Text Label(PushStop stop) const;

  // Why the push stopped (when it did) in full, then the failures by count,
  // commonest first, one a line: "40001 × 17", "未发送 × 3", "无应答 × 2".
  Text Tip(PushStop stop, const PushOutcome& stopOutcome) const;

  // How many failures the tooltip names at most.
  static constexpr int kTipLines = 5;

 private:
  int sent_ = 0;
  int failed_ = 0;
  int notSent_ = 0;
  int noReply_ = 0;
  std::map<long, int> byErrcode_;
};

// The text of the result column for one outcome: "ok"; a refusal in short
// with its errcode ("已取消关注(43004)"); "未发送"; "无应答，可能已送达".
Text OutcomeCell(const PushOutcome& outcome);

// The cell's tooltip: for a failure the cell's text in full, then the
// platform's errmsg, or for a message without a reply what went wrong with
// the platform at `apiBase`.
// What became of a message that got no reply, in words, from the engine's
// errmsg: it was sent and may have arrived, whatever the transport said.
Text NoReplyInWords(const Text& errmsg);

Text OutcomeTip(const PushOutcome& outcome, const Text& apiBase);

}  // namespace tplpush::account
