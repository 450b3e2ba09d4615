/*
 * Moves a template message between the window's input boxes and message files. One file keeps the
 * message being composed across runs, and a folder holds named messages the user saves, picks,
 * renames and deletes. MessageFileOfBoxes and BoxesOfMessageFile convert in each direction,
 * mapping keys to boxes through the skeleton fields and, when known, the session's template
 * fields. PutIntoBoxes also picks the template in the chooser and reports what did not fit. Names
 * are shown as GBK but stored and checked as UTF-8, so calls into store convert first, and
 * handlers re-list the saved names after a change.
 */
#include "account/kept_message.h"

#include <algorithm>
#include <string>

#include "account/message_fault_text.h"
#include "account/operations.h"
#include "account/template_fields.h"
#include "store/file_replace.h"
#include "store/saved_messages.h"
#include "store/settings_file.h"
#include "text/encoding.h"
#include "text/literal.h"

namespace tplpush::account {

namespace {

// The key the URL is stored under, written ahead of the skeleton fields.
constexpr char kUrlName[] = "url";

// The message's box of each value box (ValueBox order).
Text* BoxOf(MessageFields& fields, int box) {
  // Indexes follow ValueBox order. Out of range, -1 included, gives null, which BoxesOfMessageFile
  // treats as "no box".
  Text* boxes[] = {&fields.first,    &fields.keyword1, &fields.keyword2,
                   &fields.keyword3, &fields.keyword4, &fields.remark};
  return box >= 0 && box < kValueBoxCount ? boxes[box] : nullptr;
}

std::string SettingsPath() { return store::SettingsFile::Path(); }
std::string Folder() { return store::SavedMessageFolder(SettingsPath()); }

// The title of the template the chooser shows, when it is the one whose ID
// the boxes hold; "" otherwise (an ID typed by hand).
Text ShownTemplateTitle(const WindowPort& w, const Session& session, const Text& id) {
  // The title is kept only when the session's title-to-ID map sends it to exactly the ID in the
  // boxes.
  const int chosen = w.ChosenTemplate();
  if (chosen < 0 || id.empty()) return {};
  const Text title = w.TemplateTitle(chosen);
  const auto known = session.templateIdByTitle.find(title);
  return known != session.templateIdByTitle.end() && known->second == id ? title : Text();
}

// The boxes filled from `message`, and the template chooser showing the
// template of its ID when the list has it; what did not fit is said.
void PutIntoBoxes(WindowPort& w, const Session& session, const store::MessageFile& kept, const Text& name) {
  // A message saved with a template's title alone takes the ID the list
  // gives the title.
  store::MessageFile message = kept;
  if (message.templateId.empty() && !message.templateTitle.empty()) {
    const auto titled = session.templateIdByTitle.find(message.templateTitle);
    if (titled != session.templateIdByTitle.end()) message.templateId = titled->second;
  }
  const auto known = session.templateFields.find(message.templateId);
  // Null when the template is unknown or its field list is empty; then only the URL and skeleton
  // keys find boxes.
  const std::vector<TemplateField>* fields =
      known != session.templateFields.end() && !known->second.empty() ? &known->second : nullptr;
  std::vector<Text> unplaced;
  w.SetMessageBoxes(BoxesOfMessageFile(message, fields, unplaced));
  int chosen = -1;
  // For each title mapped to the message's ID, the chooser's items are searched by index until an
  // empty title, and the first match wins. When no item matches, the chooser is left as it was.
  for (const auto& [title, id] : session.templateIdByTitle) {
    if (id != message.templateId) continue;
    for (int i = 0; i < 1000; ++i) {
      const Text shown = w.TemplateTitle(i);
      if (shown.empty()) break;
      if (shown == title) {
        chosen = i;
        break;
      }
    }
    if (chosen >= 0) break;
  }
  if (chosen >= 0) w.ChooseTemplate(chosen);
  ShowTemplateFields(w, session);
  // Restoring the composed message passes no name, so it returns here and says nothing.
  if (name.empty()) return;
  // Counts as gone only when the template list has been loaded and the message names a template,
  // yet no chooser item matched.
  const bool templateGone = !session.templateIdByTitle.empty() &&
                            (!message.templateId.empty() || !message.templateTitle.empty()) && chosen < 0;
  Text status = text::Literal("已取出消息：") + name;
  if (templateGone) {
    status = text::Literal("消息的模板已不在模板列表里：") +
             (message.templateId.empty() ? message.templateTitle : message.templateId);
  } else if (!unplaced.empty()) {
    // A template's own keys find their boxes once its fields are known.
    status = text::Literal("消息有 ") + std::to_string(unplaced.size()) +
             (fields ? text::Literal(" 个值模板没有对应的输入框")
                     : text::Literal(" 个值要先读取模板列表（更新token）才能放进输入框"));
  }
  Text tip =
      text::Literal("消息“") + name + text::Literal("”：模板 ") + message.templateId +
      (message.templateTitle.empty() ? Text()
                                     : text::Literal("（") + message.templateTitle + text::Literal("）"));
  // Unplaced keys are joined with 、 after the template line of the tip.
  if (!unplaced.empty()) {
    tip += text::Literal("\n没有放进输入框的值：");
    for (std::size_t i = 0; i < unplaced.size(); ++i) tip += (i ? text::Literal("、") : Text()) + unplaced[i];
  }
  w.SetStatusWide(status, tip);
}

// The name the chooser shows, "" for none.
Text ChosenName(const WindowPort& w) {
  const int chosen = w.ChosenSavedMessage();
  return chosen < 0 ? Text() : w.SavedMessageName(chosen);
}

// A name asked of the user and checked: nullopt when cancelled or refused
// (said in a message).
std::optional<std::string> AskGoodName(WindowPort& w, const Text& title, const Text& suggested) {
  // Converted to UTF-8 before checking, because the store checks and stores UTF-8 names.
  const std::optional<Text> name = w.AskName(title, text::Literal("消息名称："), suggested);
  if (!name) return std::nullopt;
  const std::string utf8 = text::GbkToUtf8(*name);
  if (const store::MessageNameFault fault = store::CheckMessageName(utf8);
      fault != store::MessageNameFault::kNone) {
    w.ShowWarning(title, MessageNameFaultText(fault));
    return std::nullopt;
  }
  return utf8;
}

}  // namespace

// The URL comes first, then the skeleton fields in kSkeletonFields order. The copy is needed
// because BoxOf takes a non-const MessageFields.
store::MessageFile MessageFileOfBoxes(const MessageFields& boxes, const Text& templateTitle) {
  store::MessageFile message;
  message.templateId = boxes.template_id;
  message.templateTitle = templateTitle;
  message.values.emplace_back(kUrlName, boxes.url);
  MessageFields copy = boxes;
  for (const SkeletonField& field : kSkeletonFields)
    message.values.emplace_back(field.key, *BoxOf(copy, field.box));
  return message;
}

// Each key is looked up as the URL, then as a skeleton key, then as a template field key. A key
// that finds no box is appended to unplaced, which is never cleared here.
MessageFields BoxesOfMessageFile(const store::MessageFile& message, const std::vector<TemplateField>* fields,
                                 std::vector<Text>& unplaced) {
  MessageFields boxes;
  boxes.template_id = message.templateId;
  const std::vector<int> boxOfField = fields ? BoxesOfFields(*fields) : std::vector<int>();
  for (const auto& [key, value] : message.values) {
    if (key == kUrlName) {
      boxes.url = value;
      continue;
    }
    int box = -1;
    for (const SkeletonField& field : kSkeletonFields)
      if (key == field.key) box = field.box;
    if (box < 0 && fields) {
      for (std::size_t i = 0; i < fields->size(); ++i)
        if ((*fields)[i].key == key) box = boxOfField[i];
    }
    if (Text* target = BoxOf(boxes, box)) {
      *target = value;
    } else {
      unplaced.push_back(key);
    }
  }
  return boxes;
}

void KeepComposedMessage(const WindowPort& w, const Session& session) {
  const MessageFields boxes = w.MessageBoxes();
  const std::string path = store::ComposedMessagePath(SettingsPath());
  const store::MessageFile message =
      MessageFileOfBoxes(boxes, ShownTemplateTitle(w, session, boxes.template_id));
  // A message kept as it is leaves its file alone.
  if (store::ReadWholeFile(path) == store::FormatMessageFile(message)) return;
  store::WriteMessageFileAt(path, message);
}

void RestoreComposedMessage(WindowPort& w, const Session& session) {
  const std::string path = store::ComposedMessagePath(SettingsPath());
  // A missing file, as on a first run, is passed over silently.
  const store::MessageRead read = store::ReadMessageFileAt(path);
  if (read.message) {
    PutIntoBoxes(w, session, *read.message, {});
  } else if (!read.missing) {
    // Edited by hand into something that cannot be read exactly: the boxes
    // stay as they are, and the place is said.
    const Text said = text::Literal("无法读取上次的消息：") + MessageFileErrorText(read.error);
    w.SetStatusWide(said, said + "\n" + text::Utf8ToGbk(path));
  }
  ShowSavedMessageNames(w, {});
}

void ShowSavedMessageNames(WindowPort& w, const Text& chosen) {
  std::vector<Text> names;
  int shown = -1;
  for (const std::string& name : store::ListSavedMessages(Folder())) {
    // The comparison is done on the GBK form; shown stays -1 when the chosen name is not in the
    // folder.
    if (text::Utf8ToGbk(name) == chosen) shown = static_cast<int>(names.size());
    names.push_back(text::Utf8ToGbk(name));
  }
  w.ShowSavedMessages(names, shown);
}

void OnSaveMessageClicked(WindowPort& w, const Session& session) {
  const Text title = text::Literal("保存消息");
  const std::optional<std::string> name = AskGoodName(w, title, ChosenName(w));
  if (!name) return;
  const Text shownName = text::Utf8ToGbk(*name);
  const std::string folder = Folder();
  // Asks before replacing whenever a file of that name exists, even one that cannot be read.
  if (!store::ReadSavedMessage(folder, *name).missing &&
      !w.Ask(title, text::Literal("已有名为“") + shownName + text::Literal("”的消息，要替换它吗？")))
    return;
  const MessageFields boxes = w.MessageBoxes();
  if (!store::WriteSavedMessage(
          folder, *name, MessageFileOfBoxes(boxes, ShownTemplateTitle(w, session, boxes.template_id)))) {
    w.ShowWarning(title, text::Literal("无法把消息写入 ") + text::Utf8ToGbk(folder));
    return;
  }
  // Saving also updates the composed-message file to match the boxes.
  KeepComposedMessage(w, session);
  ShowSavedMessageNames(w, shownName);
  w.SetStatusWide(text::Literal("已保存消息：") + shownName, text::Utf8ToGbk(folder));
}

void OnSavedMessageChosen(WindowPort& w, const Session& session) {
  const Text name = ChosenName(w);
  if (name.empty()) return;
  const store::MessageRead read = store::ReadSavedMessage(Folder(), text::GbkToUtf8(name));
  // The list is refreshed so that the stale name drops out of the chooser.
  if (read.missing) {
    w.ShowWarning(text::Literal("消息"), text::Literal("消息“") + name + text::Literal("”已不在了"));
    ShowSavedMessageNames(w, {});
    return;
  }
  if (!read.message) {
    w.ShowWarning(text::Literal("消息"), text::Literal("无法读取消息“") + name + text::Literal("”：") +
                                             MessageFileErrorText(read.error) +
                                             text::Literal("\n输入框保持原样。"));
    return;
  }
  PutIntoBoxes(w, session, *read.message, name);
}

void OnRenameMessageClicked(WindowPort& w) {
  const Text title = text::Literal("消息改名");
  const Text from = ChosenName(w);
  if (from.empty()) {
    w.ShowWarning(title, text::Literal("请先在“消息”里选一条保存的消息。"));
    return;
  }
  const std::optional<std::string> to = AskGoodName(w, title, from);
  if (!to) return;
  const Text shownTo = text::Utf8ToGbk(*to);
  // kFailed leaves the switch and reaches the warning below.
  switch (store::RenameSavedMessage(Folder(), text::GbkToUtf8(from), *to)) {
    case store::MessageChange::kDone:
      ShowSavedMessageNames(w, shownTo);
      return;
    case store::MessageChange::kTaken:
      w.ShowWarning(title, text::Literal("已有名为“") + shownTo + text::Literal("”的消息。"));
      return;
    case store::MessageChange::kMissing:
    case store::MessageChange::kBadName:
      w.ShowWarning(title, text::Literal("消息“") + from + text::Literal("”已不在了"));
      ShowSavedMessageNames(w, {});
      return;
    case store::MessageChange::kFailed:
      break;
  }
  w.ShowWarning(title, text::Literal("无法改名：") + text::Utf8ToGbk(Folder()));
}

void OnDeleteMessageClicked(WindowPort& w) {
  const Text title = text::Literal("删除消息");
  const Text name = ChosenName(w);
  if (name.empty()) {
    w.ShowWarning(title, text::Literal("请先在“消息”里选一条保存的消息。"));
    return;
  }
  if (!w.Ask(title, text::Literal("删除保存的消息“") + name + text::Literal("”？"))) return;
  // Missing or a bad name is handled like success, since the entry is not in the folder either
  // way; kTaken and kFailed reach the warning.
  switch (store::RemoveSavedMessage(Folder(), text::GbkToUtf8(name))) {
    case store::MessageChange::kDone:
    case store::MessageChange::kMissing:
    case store::MessageChange::kBadName:
      ShowSavedMessageNames(w, {});
      return;
    case store::MessageChange::kTaken:
    case store::MessageChange::kFailed:
      break;
  }
  w.ShowWarning(title, text::Literal("无法删除：") + text::Utf8ToGbk(Folder()));
}

}  // namespace tplpush::account
