/*
 * Builds the help page's text from a fixed list of lines, with empty entries spacing the sections
 * and the feedback address appended to the last line.
 */
#include "app/help_text.h"

#include <QStringList>

namespace tplpush::app {

QString HelpText() {
  const QStringList lines = {
      QString(),
      QStringLiteral(u"使用要求："),
      QStringLiteral(u"1、公众号必须是“认证服务号”；"),
      QStringLiteral(u"2、服务器ip地址必须在公众号后台提前加入“ip白名单”。"),
      QString(),
      QString(),
      QStringLiteral(u"使用步骤："),
      QStringLiteral(u"1、先在“配置界面”更新token，有效期仅2小时，超时请重更新；"),
      QStringLiteral(u"2、点击“获取openid列表”按钮获取用户列表；"),
      QStringLiteral(u"3、在“功能”界面选择号“消息模板”；"),
      QStringLiteral(u"4、设置好所有“变量”"),
      QStringLiteral(u"5、单击“推送消息”按钮推送消息（如果需要发送给所有用户，请选择“全部推送”）"),
      QString(),
      QString(),
      QStringLiteral(u"发现问题请反馈至：") + QString::fromLatin1(kFeedbackAddress),
  };
  // join puts breaks only between entries, so the leading empty entry turns into a blank first
  // line.
  return lines.join(QLatin1Char('\n'));
}

}  // namespace tplpush::app
