#pragma once
// A template's fields, as its "content" names them, and the message that
// fills them from the window's value boxes.
//
// The platform's templates come in two kinds. Those of the first kind name
// their fields "first", "keyword1" to "keywordN" and "remark"; the message
// skeleton fits them. Those added under the platform's later rules name their
// fields by kind and number ("thing1", "time2", "character_string3"), up to
// five of them, and refuse a message whose fields differ from theirs.
#include <array>
#include <vector>

#include "account/message.h"
#include "account/session.h"
#include "text/types.h"

namespace tplpush::account {

// The fields a template's content names, in order of appearance: every
// "{{KEY.DATA}}" whose KEY is an ASCII letter followed by letters, digits or
// "_" (at most 64 characters), each key once. A field's label is the text
// before its placeholder on its line (after the previous placeholder on the
// same line), without blanks at either end and without a trailing colon
// ("：" or ":"). `content` is program text.
std::vector<TemplateField> ParseTemplateFields(const Text& content);

// True when every key is "first", "keyword1" to "keyword4" or "remark": the
// skeleton carries all of them.
bool IsSkeletonTemplate(const std::vector<TemplateField>& fields);

// The window's value boxes, in the order the message skeleton uses them.
enum ValueBox : int {
  kSubjectBox,  // 编辑框_主题
  kVariable1Box,
  kVariable2Box,
  kVariable3Box,
  kVariable4Box,
  kRemarkBox,  // 编辑框_备注
  kValueBoxCount,
};

// The skeleton's fields, in its order, each with the box that fills it.
struct SkeletonField {
  const char* key;
  int box;
};
inline constexpr SkeletonField kSkeletonFields[] = {{"first", kSubjectBox},      {"keyword1", kVariable1Box},
                                                    {"keyword2", kVariable2Box}, {"keyword3", kVariable3Box},
                                                    {"keyword4", kVariable4Box}, {"remark", kRemarkBox}};

// The text of box `box` (kSubjectBox .. kRemarkBox) in `values`; "" for
// any other number.
const Text& BoxValue(const MessageFields& values, int box);

// The box's name as its label in the window says it ("主题", "变量1" …
// "备注"), which is also the text the box starts with; "" for any other
// number.
Text BoxName(int box);

// For each field of `fields`, the box whose text fills it, or -1 for a field
// no box fills (a sixth field and beyond other than "first" and "remark").
// "first" takes 主题 and "remark" 备注; the other fields take 变量1 to 变量4
// in turn and a fifth one 备注. For a skeleton template every field takes
// the skeleton's box of the same name.
std::vector<int> BoxesOfFields(const std::vector<TemplateField>& fields);

// The message to send: the skeleton filled as ComposeTemplateMessage does
// when `fields` is null (a template ID the session does not know), empty or a
// skeleton template; otherwise touser, template_id, url and a "data" object
// with exactly the template's fields in their order, each {"value": text},
// a field no box fills taking the empty text.
Text ComposeMessageForTemplate(const std::vector<TemplateField>* fields, const MessageFields& values);

}  // namespace tplpush::account
