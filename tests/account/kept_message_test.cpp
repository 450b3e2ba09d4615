// The window's boxes as a message file and back: every box by its name, a
// template's own key in the box that fills its field, and what fits no box
// named rather than dropped or put in a wrong box.
#include "account/kept_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/encoding.h"

namespace tplpush::account {
namespace {

Text G(const char* utf8) { return text::Utf8ToGbk(utf8); }

TEST(KeptMessage, BoxesComeBackAsTheyWere) {
  const MessageFields boxes{.touser = "o1",
                            .template_id = "TPL",
                            .url = "https://a.example/?x=1",
                            .first = G(" 主题 "),
                            .keyword1 = G("${备注|同学}"),
                            .keyword2 = "",
                            .keyword3 = G("三"),
                            .keyword4 = G("四"),
                            .remark = G("备注\\n")};
  const store::MessageFile file = MessageFileOfBoxes(boxes, G("课程提醒"));
  EXPECT_EQ(file.templateTitle, G("课程提醒"));
  std::vector<Text> unplaced;
  const MessageFields back = BoxesOfMessageFile(file, nullptr, unplaced);
  EXPECT_TRUE(unplaced.empty());
  EXPECT_EQ(back.touser, "") << "a message is kept without its recipient";
  MessageFields expected = boxes;
  expected.touser = "";
  EXPECT_EQ(ComposeTemplateMessage(back), ComposeTemplateMessage(expected));
  EXPECT_EQ(back.template_id, "TPL");
  EXPECT_EQ(back.url, boxes.url);
  EXPECT_EQ(back.first, boxes.first);
  EXPECT_EQ(back.remark, boxes.remark);
}

// thing1 and character_string2 take 变量1 and 变量2 as in the window; a key
// the template does not have goes to no box; boxes not named are empty.
TEST(KeptMessage, ATemplatesOwnKeysFindTheirBoxes) {
  store::MessageFile file;
  file.templateId = "TPL-LESSON";
  file.values = {{"character_string2", "A1"}, {"thing1", G("语文")}, {"time9", "x"}, {"url", "u"}};
  const std::vector<TemplateField> fields = {{"thing1", G("课程")}, {"character_string2", G("编号")}};
  std::vector<Text> unplaced;
  const MessageFields boxes = BoxesOfMessageFile(file, &fields, unplaced);
  EXPECT_EQ(boxes.keyword1, G("语文"));
  EXPECT_EQ(boxes.keyword2, "A1");
  EXPECT_EQ(boxes.url, "u");
  EXPECT_EQ(boxes.first, "");
  EXPECT_EQ(boxes.keyword3, "");
  EXPECT_EQ(unplaced, (std::vector<Text>{"time9"}));

  // Without the template's fields only the boxes' own names are placed.
  unplaced.clear();
  const MessageFields unknown = BoxesOfMessageFile(file, nullptr, unplaced);
  EXPECT_EQ(unknown.keyword1, "");
  EXPECT_EQ(unplaced, (std::vector<Text>{"character_string2", "thing1", "time9"}));
}

}  // namespace
}  // namespace tplpush::account
