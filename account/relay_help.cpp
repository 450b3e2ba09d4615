/*
 * Decides when a first-time user is told about the token relay, and builds that help by appending
 * fixed lines to the failure text.
 */
#include "account/relay_help.h"

#include "text/literal.h"

namespace tplpush::account {

bool ShouldExplainRelay(bool relayUnreachable, bool tokenEverSaved, bool explainedBefore) {
  // All three must hold, so the help shows at most once a run and never once a token was saved.
  return relayUnreachable && !tokenEverSaved && !explainedBefore;
}

Text RelayHelpText(const Text& failure) {
  return failure +
         text::Literal(
             "\n本工具经由token中转服务器（tplpush-relay）取得token：它运行在IP已加入公众号IP白名单的服务器上"
             "（也可以是本机），代本工具向平台取token。"
             "\n如何运行它，见 README 的“Running the token relay”一节，或运行 man tplpush-relay。"
             "\n它的地址在“配置”页的“设置”中填写，“测试连接”可以检查。");
}

}  // namespace tplpush::account
