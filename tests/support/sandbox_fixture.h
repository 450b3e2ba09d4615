// The project's helper servers (tplpush-sandbox, tplpush-relay) started as
// child processes on a free port of 127.0.0.1 for the length of a test.
//
//   tplpush::test::SandboxProcess sandbox;
//   ASSERT_TRUE(sandbox.Start()) << sandbox.Error();        // plain HTTP
//   ASSERT_TRUE(sandbox.StartTls()) << sandbox.Error();     // HTTPS, CA in sandbox.CaFile()
//   std::string token = sandbox.FetchToken();
//   ... sandbox.BaseUrl() + "/cgi-bin/user/get?access_token=" + token ...
//   std::vector<std::string> bodies = sandbox.Messages();
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/http_client.h"
#include "tests/support/temp_dir.h"

namespace tplpush::test {

// A tool that prints "listening on URL" once it accepts connections.
class ServiceProcess {
 public:
  ServiceProcess() = default;
  virtual ~ServiceProcess();
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  // Starts tool `name` from TPLPUSH_TOOLS_DIR with `args`, adding
  // "--listen 127.0.0.1:0" unless `args` has a --listen, and waits (up to
  // 20 s) for its listening line. False, with the reason in Error(), when
  // it does not come up. `stderrFile`, when given, receives the tool's stderr.
  bool StartTool(const std::string& name, std::vector<std::string> args, const std::string& stderrFile = {});

  // Stops the tool (SIGTERM, then SIGKILL after 5 s); returns its exit code
  // as ChildProcess::Stop does.
  int Stop();

  int Port() const { return port_; }
  // "http://127.0.0.1:PORT" or "https://127.0.0.1:PORT", no trailing slash.
  const std::string& BaseUrl() const { return baseUrl_; }
  const std::string& Error() const { return error_; }
  ChildProcess& Process() { return process_; }

 protected:
  ChildProcess process_;
  std::string error_;

 private:
  int port_ = 0;
  std::string baseUrl_;
};

class SandboxProcess : public ServiceProcess {
 public:
  ~SandboxProcess() override;

  // tplpush-sandbox over plain HTTP with `args` (e.g. {"--followers", "5"},
  // {"--account", path}, {"--latency-ms", "20"}).
  bool Start(std::vector<std::string> args = {});
  // The same over HTTPS with a throwaway CA, written to CaFile().
  bool StartTls(std::vector<std::string> args = {});

  // The CA file of StartTls (empty for plain HTTP); give it to clients.
  const std::string& CaFile() const { return caFile_; }
  // Options for HttpGet/HttpPost that trust this sandbox.
  HttpOptions ClientOptions() const;

  // The AppId and AppSecret of the demo account ("" with --account).
  const std::string& AppId() const { return appId_; }
  const std::string& AppSecret() const { return appSecret_; }

  // A valid access token of the demo account ("" on failure).
  std::string FetchToken() const { return FetchToken(appId_, appSecret_); }
  // The same for the account of --account, with its AppId and AppSecret.
  std::string FetchToken(const std::string& appId, const std::string& appSecret) const;
  // Accepted template message bodies, exactly as received, in order.
  std::vector<std::string> Messages() const;
  // Received requests (see tplpush-sandbox --help), optionally of one path.
  nlohmann::json Requests(const std::string& path = {}) const;
  nlohmann::json Stats() const;
  // Clears counters, messages and requests; ExpireTokens invalidates every token.
  bool Reset() const;
  bool ExpireTokens() const;
  // Deletes a template from the account (its ID goes in the query as given).
  bool DeleteTemplate(const std::string& templateId) const;

 private:
  bool StartSandbox(std::vector<std::string> args);
  nlohmann::json GetJson(const std::string& pathAndQuery) const;
  void RemoveTempDir();

  std::string tempDir_;
  std::string caFile_;
  std::string appId_;
  std::string appSecret_;
};

class RelayProcess : public ServiceProcess {
 public:
  // tplpush-relay with `args` (e.g. {"--upstream", sandbox.BaseUrl(), "--ca", sandbox.CaFile()}).
  bool Start(std::vector<std::string> args = {}, const std::string& stderrFile = {});
};

}  // namespace tplpush::test
