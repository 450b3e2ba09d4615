#pragma once
// The demo templates as the text of demo_templates.json, built into the
// program: a JSON array in the form of the account file's "templates" (UTF-8,
// with // comments).
namespace tplpush::sandbox {

const char* DemoTemplatesJson();

}  // namespace tplpush::sandbox
