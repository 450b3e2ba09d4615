/*
 * Builds the template message's JSON text: the UTF-8 skeleton is converted to GBK once, and each
 * call parses it into a fresh document, sets every field of MessageFields at its path, and
 * serialises the result.
 */
#include "account/message.h"

#include "json/json_document.h"
#include "text/encoding.h"

namespace tplpush::account {

const char MessageSkeleton[] = R"({
  "touser": "OPENID",
  "template_id": "ngqIpbwh8bUfcSsECmogfXcV14J0tQlEpBO27izEYtY",
  "url": "https://weixin.qq.com/download",
  "data": {
    "first": {"value": "恭喜你购买成功！", "color": "#173177"},
    "keyword1": {"value": "巧克力", "color": "#173177"},
    "keyword2": {"value": "39.8元", "color": "#173177"},
    "keyword3": {"value": "2014年9月22日", "color": "#173177"},
    "keyword4": {"value": "2014年9月22日", "color": "#173177"},
    "remark": {"value": "欢迎再次购买！", "color": "#173177"}
  }
})";

Text ComposeTemplateMessage(const MessageFields& f) {
  // The skeleton in program text, converted once: every message starts from it.
  static const Text skeleton = text::Utf8ToGbk(MessageSkeleton);
  // A new document for each call, so one message's values never carry into the next and the static
  // skeleton text is never changed.
  json::JsonDocument doc;
  doc.Parse(skeleton);
  // The nine values set here are all of MessageFields; dotted paths reach the members nested under
  // "data".
  doc.SetValue("touser", f.touser);
  doc.SetValue("template_id", f.template_id);
  doc.SetValue("url", f.url);
  doc.SetValue("data.first.value", f.first);
  doc.SetValue("data.keyword1.value", f.keyword1);
  doc.SetValue("data.keyword2.value", f.keyword2);
  doc.SetValue("data.keyword3.value", f.keyword3);
  doc.SetValue("data.keyword4.value", f.keyword4);
  doc.SetValue("data.remark.value", f.remark);
  return doc.ToJson();
}

}  // namespace tplpush::account
