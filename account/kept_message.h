#pragma once
// The window's message (template ID, jump URL and value boxes) as a message
// file (store/message_file.h) and back, and the handlers of page 功能 that
// keep it: the one being composed, kept for the next start, and the saved
// messages of the chooser 组合框_消息.
#include <vector>

#include "account/message.h"
#include "account/session.h"
#include "account/window_port.h"
#include "store/message_file.h"
#include "text/types.h"

namespace tplpush::account {

// The boxes as a message file's values: "first", "keyword1" .. "keyword4",
// "remark" and "url", each box as it reads, with `templateTitle` ("" when
// not known).
store::MessageFile MessageFileOfBoxes(const MessageFields& boxes, const Text& templateTitle);

// The boxes a message file fills: the template ID, each box by its name, and
// a template's own key (say "thing2") in the box that fills its field in the
// window when `fields` (the template's, or null when not known) has it. A box
// the file does not name is empty. The names that fit no box go to `unplaced`.
MessageFields BoxesOfMessageFile(const store::MessageFile& message, const std::vector<TemplateField>* fields,
                                 std::vector<Text>& unplaced);

// The message being composed, in the file beside the settings file in use:
// written when the window closes, before a push and when a message is saved;
// put back into the boxes at startup (with the template chosen that has its
// ID, when the template list is known). No file leaves the boxes as they are,
// and so does one that cannot be read exactly (said in the status label,
// with its line and column); a message kept unchanged is not written again.
void KeepComposedMessage(const WindowPort& w, const Session& session);
void RestoreComposedMessage(WindowPort& w, const Session& session);

// The chooser's names read again from the folder beside the settings file in
// use, with `chosen` shown ("" for none).
void ShowSavedMessageNames(WindowPort& w, const Text& chosen);

// "保存消息…": asks for a name (the one the chooser shows offered) and saves
// the boxes under it, asking first before a message of that name is
// replaced. A name that could change a path is refused in words.
void OnSaveMessageClicked(WindowPort& w, const Session& session);
// A saved message picked in the chooser: its template and values into the
// boxes. A file that cannot be read exactly is refused with its line and
// column, and the boxes stay as they were.
void OnSavedMessageChosen(WindowPort& w, const Session& session);
// "改名…" and "删除…" for the message the chooser shows.
void OnRenameMessageClicked(WindowPort& w);
void OnDeleteMessageClicked(WindowPort& w);

}  // namespace tplpush::account
