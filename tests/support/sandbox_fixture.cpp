/*
 * Starts tplpush-sandbox and tplpush-relay as child processes, learns where each listens from the
 * "listening on " line it prints, and offers the sandbox's HTTP control paths as calls.
 * ServiceProcess does the starting and stopping. SandboxProcess adds a temporary folder for the
 * TLS CA file and reads the demo account from the line after the listening one. Every call is a
 * request to BaseUrl with the CA file from ClientOptions, so they need a successful Start first.
 */
#include "tests/support/sandbox_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

namespace tplpush::test {
namespace {

constexpr std::chrono::seconds kStartTimeout(20);
constexpr const char* kListeningPrefix = "listening on ";

bool HasArg(const std::vector<std::string>& args, const std::string& name) {
  return std::find(args.begin(), args.end(), name) != args.end();
}

}  // namespace

ServiceProcess::~ServiceProcess() { process_.Stop(); }

bool ServiceProcess::StartTool(const std::string& name, std::vector<std::string> args,
                               const std::string& stderrFile) {
  Stop();
  error_.clear();
  port_ = 0;
  baseUrl_.clear();
  // Without --listen, port 0 on loopback lets the tool choose a free port, which is then read from
  // its output.
  if (!HasArg(args, "--listen")) {
    args.insert(args.begin(), {"--listen", "127.0.0.1:0"});
  }
  const std::string program = ToolPath(name);
  if (!process_.Start(program, args, stderrFile)) {
    error_ = "cannot start " + program;
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Each ReadLine gets only the time left, so all lines share one 20 s budget; lines without the
    // prefix are skipped.
    const std::optional<std::string> line = process_.ReadLine(left);
    if (!line) break;
    if (line->rfind(kListeningPrefix, 0) != 0) continue;
    baseUrl_ = line->substr(std::string(kListeningPrefix).size());
    const std::size_t colon = baseUrl_.rfind(':');
    port_ = colon == std::string::npos ? 0 : std::atoi(baseUrl_.c_str() + colon + 1);
    if (port_ > 0) return true;
    error_ = name + " printed an unreadable address: " + *line;
    process_.Stop();
    return false;
  }
  // Reached when the output ended or time ran out; the exit code from Stop goes into the error
  // text.
  const int code = process_.Stop();
  error_ = name + " did not start listening (exit code " + std::to_string(code) +
           "; is TPLPUSH_TOOLS_DIR \"" + ToolsDir() + "\" right?)";
  return false;
}

int ServiceProcess::Stop() {
  port_ = 0;
  baseUrl_.clear();
  return process_.Stop();
}

SandboxProcess::~SandboxProcess() {
  // The process is stopped before its folder, which holds the CA file, is removed.
  process_.Stop();
  RemoveTempDir();
}

void SandboxProcess::RemoveTempDir() {
  RemoveTree(tempDir_);
  tempDir_.clear();
  caFile_.clear();
}

bool SandboxProcess::Start(std::vector<std::string> args) { return StartSandbox(std::move(args)); }

bool SandboxProcess::StartTls(std::vector<std::string> args) {
  RemoveTempDir();
  // Each StartTls makes a fresh folder; --ca-out names where the sandbox puts its CA, which
  // ClientOptions then trusts.
  tempDir_ = MakeTempDir("tplpush-sandbox");
  if (tempDir_.empty()) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  caFile_ = tempDir_ + "/ca.pem";
  args.insert(args.end(), {"--tls", "--ca-out", caFile_});
  return StartSandbox(std::move(args));
}

bool SandboxProcess::StartSandbox(std::vector<std::string> args) {
  appId_.clear();
  appSecret_.clear();
  // Checked before args is moved into StartTool; with an account file there is no demo line to
  // read.
  const bool demo = !HasArg(args, "--account");
  if (!StartTool("tplpush-sandbox", std::move(args))) return false;
  if (demo) {
    // "demo account: AppId <id> AppSecret <secret> (N followers)"
    const std::optional<std::string> line = process_.ReadLine(std::chrono::seconds(5));
    // The word after "AppId" and the word after "AppSecret" are taken. A missing line gives an
    // empty stream, which fails the check below.
    std::istringstream words(line.value_or(""));
    std::string word;
    while (words >> word) {
      if (word == "AppId") words >> appId_;
      if (word == "AppSecret") words >> appSecret_;
    }
    if (appId_.empty() || appSecret_.empty()) {
      error_ = "the sandbox did not print the demo account";
      Stop();
      return false;
    }
  }
  return true;
}

HttpOptions SandboxProcess::ClientOptions() const {
  HttpOptions options;
  options.caFile = caFile_;
  return options;
}

// Empty when the reply has no string access_token, including when the request failed or the body
// was not JSON.
std::string SandboxProcess::FetchToken(const std::string& appId, const std::string& appSecret) const {
  const nlohmann::json reply = GetJson("/gettoken.asp?APPID=" + appId + "&APPSECRET=" + appSecret);
  const auto token = reply.find("access_token");
  return token != reply.end() && token->is_string() ? token->get<std::string>() : std::string();
}

nlohmann::json SandboxProcess::GetJson(const std::string& pathAndQuery) const {
  const HttpReply reply = HttpGet(BaseUrl() + pathAndQuery, ClientOptions());
  if (!reply.ok()) return nlohmann::json();
  // With exceptions off, bad JSON gives a discarded value instead of throwing; a failed request
  // gives null.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

std::vector<std::string> SandboxProcess::Messages() const {
  std::vector<std::string> bodies;
  const nlohmann::json list = GetJson("/sandbox/messages");
  if (list.is_array()) {
    for (const auto& body : list) bodies.push_back(body.get<std::string>());
  }
  return bodies;
}

nlohmann::json SandboxProcess::Requests(const std::string& path) const {
  return GetJson(path.empty() ? "/sandbox/requests" : "/sandbox/requests?path=" + path);
}

nlohmann::json SandboxProcess::Stats() const { return GetJson("/sandbox/stats"); }

bool SandboxProcess::Reset() const {
  // Only status 200 counts; a request that got no response has status 0.
  return HttpPost(BaseUrl() + "/sandbox/reset", "", ClientOptions()).status == 200;
}

bool SandboxProcess::ExpireTokens() const {
  return HttpPost(BaseUrl() + "/sandbox/expire_tokens", "", ClientOptions()).status == 200;
}

bool SandboxProcess::DeleteTemplate(const std::string& templateId) const {
  return HttpPost(BaseUrl() + "/sandbox/delete_template?template_id=" + templateId, "", ClientOptions())
             .status == 200;
}

// Unlike the sandbox, the relay can send its stderr to a file.
bool RelayProcess::Start(std::vector<std::string> args, const std::string& stderrFile) {
  return StartTool("tplpush-relay", std::move(args), stderrFile);
}

}  // namespace tplpush::test
