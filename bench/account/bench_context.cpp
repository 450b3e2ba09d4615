/*
 * Builds the fixture the benchmarks share: it starts from no settings file and no push records,
 * then wires the main window with the real handlers, and launches sandbox platforms lazily with
 * their token, template and full follower list. Use writes a platform's addresses into the
 * settings file and its token and template into the window, and TickRows fills and ticks rows. A
 * failed launch leaves a null member and the reason in error_, so the next call tries the launch
 * again.
 */
#include "bench/account/bench_context.h"

#include <cstdio>
#include <memory>
#include <nlohmann/json.hpp>

#include "account/operations.h"
#include "account/push_record.h"
#include "account/wiring.h"
#include "app/handlers.h"
#include "app/main_window_port.h"
#include "app/window_ops.h"
#include "store/settings_file.h"
#include "tests/support/temp_dir.h"

namespace tplpush::bench {
namespace {

// Returns a null json on a transport failure or any status other than 200, and a discarded value
// when the body is not JSON, because parse runs with exceptions off; callers therefore test
// is_object before reading.
nlohmann::json GetJson(const test::SandboxProcess& sandbox, const std::string& pathAndQuery) {
  const test::HttpReply reply = test::HttpGet(sandbox.BaseUrl() + pathAndQuery, sandbox.ClientOptions());
  if (!reply.ok() || reply.status != 200) return nullptr;
  return nlohmann::json::parse(reply.body, nullptr, false);
}

}  // namespace

// Removed before the window is built, so each context starts with no settings file and no push
// records.
BenchContext::BenchContext() {
  std::remove(store::SettingsFile::Path().c_str());
  test::RemoveTree(account::PushRecordFolder(store::SettingsFile::Path()));
  window_ = std::make_unique<app::MainWindow>();
  app::WireHandlers(*window_, account::MakeHandlers(std::make_shared<app::MainWindowPort>(*window_)));
  window_->show();
}

// The window is destroyed first, and only then are its settings file and records removed.
BenchContext::~BenchContext() {
  window_.reset();
  std::remove(store::SettingsFile::Path().c_str());
  test::RemoveTree(account::PushRecordFolder(store::SettingsFile::Path()));
}

Platform* BenchContext::Followers10k() {
  if (!followers10k_) followers10k_ = Launch({"--followers", "10000"}, false);
  return followers10k_.get();
}

Platform* BenchContext::Followers100k() {
  if (!followers100k_) followers100k_ = Launch({"--followers", "100000"}, false);
  return followers100k_.get();
}

Platform* BenchContext::Slow1000() {
  if (!slow1000_)
    slow1000_ = Launch({"--followers", "1000", "--latency-ms", std::to_string(kSlowLatencyMs)}, true);
  return slow1000_.get();
}

std::unique_ptr<Platform> BenchContext::Launch(std::vector<std::string> args, bool tls) {
  auto platform = std::make_unique<Platform>();
  test::SandboxProcess& sandbox = platform->process;
  // On failure error_ takes the sandbox's reason and nullptr is returned, so the calling
  // accessor's member stays null.
  if (!(tls ? sandbox.StartTls(args) : sandbox.Start(args))) {
    error_ = sandbox.Error();
    return nullptr;
  }
  platform->token = sandbox.FetchToken();
  if (platform->token.empty()) {
    error_ = "the sandbox handed out no token";
    return nullptr;
  }
  const nlohmann::json templates =
      GetJson(sandbox, "/cgi-bin/template/get_all_private_template?access_token=" + platform->token);
  // Only the first template is kept; a missing or empty list leaves templateId empty, which the
  // check below rejects.
  if (templates.is_object() && templates.contains("template_list") && !templates["template_list"].empty())
    platform->templateId = templates["template_list"][0].value("template_id", "");
  std::string next;
  // Follows next_openid from page to page and stops when a page is not an object, has no data, or
  // gives an empty next_openid.
  for (;;) {
    std::string path = "/cgi-bin/user/get?access_token=" + platform->token;
    if (!next.empty()) path += "&next_openid=" + next;
    const nlohmann::json page = GetJson(sandbox, path);
    if (!page.is_object() || !page.contains("data")) break;
    for (const auto& openid : page["data"].value("openid", std::vector<std::string>{}))
      platform->openids.push_back(openid);
    next = page.value("next_openid", "");
    if (next.empty()) break;
  }
  if (platform->templateId.empty() || platform->openids.empty()) {
    error_ = "the sandbox gave no template or no followers";
    return nullptr;
  }
  return platform;
}

void BenchContext::Use(const Platform& platform, int connections) {
  // Both server entries point at the same sandbox URL, and the CA file is written for every
  // platform.
  store::SettingsFile::Write("Push", "connections", std::to_string(connections));
  store::SettingsFile::Write("Server", "api", platform.process.BaseUrl());
  store::SettingsFile::Write("Server", "relay", platform.process.BaseUrl());
  store::SettingsFile::Write("Server", "ca", platform.process.CaFile());
  app::MainWindow& w = *window_;
  app::WriteEdit(w.编辑框_token, platform.token);
  app::WriteEdit(w.编辑框_模板ID, platform.templateId);
  app::WriteEdit(w.编辑框_跳转URL, "https://example.org/buy");
}

void BenchContext::TickRows(const Platform& platform, int count) {
  app::MainWindow& w = *window_;
  app::ListClear(w.超级列表框1);
  // Openids wrap around when count exceeds the list: with 1,000 openids, i = 1000 gives 1000 %
  // 1000 = 0, the first openid again. Launch ensures the list is non-empty, so the modulo never
  // divides by zero.
  for (int i = 0; i < count; ++i) {
    const int row = app::ListAppendRow(w.超级列表框1);
    app::ListSetCell(w.超级列表框1, row, 0, std::to_string(i + 1));
    app::ListSetCell(w.超级列表框1, row, 1,
                     platform.openids[static_cast<std::size_t>(i) % platform.openids.size()]);
  }
  // setChecked does not emit clicked, so the select-all handler is called directly through a port
  // on the same window.
  w.选择框_全选->setChecked(true);
  app::MainWindowPort port(w);
  account::OnSelectAllClicked(port);
}

}  // namespace tplpush::bench
