#pragma once
// The message the account tests send: the boxes as the window first shows
// them ("主题", "变量1" to "变量4", "备注"), and the skeleton JSON the
// platform receives for them.
#include <string>

#include "account/message.h"
#include "text/encoding.h"

namespace tplpush::test {

inline account::MessageFields SampleBoxes(const std::string& touser, const std::string& templateId,
                                          const std::string& url) {
  return {
      .touser = touser,
      .template_id = templateId,
      .url = url,
      .first = text::Utf8ToGbk("主题"),
      .keyword1 = text::Utf8ToGbk("变量1"),
      .keyword2 = text::Utf8ToGbk("变量2"),
      .keyword3 = text::Utf8ToGbk("变量3"),
      .keyword4 = text::Utf8ToGbk("变量4"),
      .remark = text::Utf8ToGbk("备注"),
  };
}

// UTF-8, as composed from SampleBoxes.
inline std::string SampleSkeletonMessage(const std::string& touser, const std::string& templateId,
                                         const std::string& url) {
  return R"({"touser":")" + touser + R"(","template_id":")" + templateId + R"(","url":")" + url +
         R"(","data":{)"
         R"("first":{"value":"主题","color":"#173177"},)"
         R"("keyword1":{"value":"变量1","color":"#173177"},)"
         R"("keyword2":{"value":"变量2","color":"#173177"},)"
         R"("keyword3":{"value":"变量3","color":"#173177"},)"
         R"("keyword4":{"value":"变量4","color":"#173177"},)"
         R"("remark":{"value":"备注","color":"#173177"}}})";
}

}  // namespace tplpush::test
