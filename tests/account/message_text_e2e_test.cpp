// Box texts that JSON must escape reach the platform as typed: the real
// window sends one message per case to the sandbox over HTTPS, and each body
// is read back with a JSON parser of its own.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "app/main_window.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/window_fixture.h"
#include "text/encoding.h"

namespace tplpush {
namespace {

using app::MainWindow;
using store::SettingsFile;

// The sandbox's account, besides its AppId and AppSecret.
constexpr char kAccount[] = R"(
"followers": [{"openid": "oBBB1", "remark": ""}],
"templates": [{"template_id": "TPL-ONE", "title": "购买成功通知"}])";

struct BoxCase {
  const char* name;
  const char* utf8;  // what the administrator types
};

class MessageText : public test::WindowTest, public testing::WithParamInterface<BoxCase> {
 protected:
  static void SetUpTestSuite() { StartPlatform(test::PlatformSetup().Account(kAccount).NoRelay()); }

  void SetUp() override {
    ASSERT_TRUE(sandbox_->Reset());
    FreshSettings(sandbox_->BaseUrl(), "");
    OpenWindow();
    app::WriteEdit(w_->编辑框_token, sandbox_->FetchToken(kAppId, kAppSecret));
    app::WriteEdit(w_->编辑框_模板ID, "TPL-ONE");
    app::WriteEdit(w_->编辑框_OPENID, "oBBB1");
  }
};

// The same text in every box the message carries: each value arrives intact.
TEST_P(MessageText, EveryBoxArrivesAsTyped) {
  const std::string typed = GetParam().utf8;
  const Text text = text::Utf8ToGbk(typed);
  for (QLineEdit* box : {w_->编辑框_跳转URL, w_->编辑框_主题, w_->编辑框_变量1, w_->编辑框_变量2,
                         w_->编辑框_变量3, w_->编辑框_变量4, w_->编辑框_备注})
    app::WriteEdit(box, text);
  QTest::mouseClick(w_->按钮_推送单条模板消息, Qt::LeftButton);
  EXPECT_EQ(w_->标签_状态->text(), "ok");

  const auto messages = sandbox_->Messages();
  ASSERT_EQ(messages.size(), 1u);
  const auto message = nlohmann::json::parse(messages[0], nullptr, false);
  ASSERT_FALSE(message.is_discarded()) << messages[0];
  EXPECT_EQ(message["url"], typed);
  for (const char* field : {"first", "keyword1", "keyword2", "keyword3", "keyword4", "remark"}) {
    EXPECT_EQ(message["data"][field]["value"], typed) << field;
    EXPECT_EQ(message["data"][field]["color"], "#173177") << field;
  }
}

INSTANTIATE_TEST_SUITE_P(Boxes, MessageText,
                         testing::Values(BoxCase{"windows_path", "C:\\单据\\2024"}, BoxCase{"cheer", "\\o/"},
                                         BoxCase{"trailing_backslash", "end\\"},
                                         BoxCase{"escape_lookalikes", "\\n \\u4e2d \\\""},
                                         BoxCase{"u2400", "a\u2400b"},
                                         BoxCase{"u2400_and_backslash", "\u2400\\\u2400\\\\"}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace tplpush
