// tplpush-sandbox: a local stand-in for the messaging platform and the token
// relay. See UsageText() for the command line.
#include <openssl/err.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdio>
#include <iostream>
#include <thread>

#include "tools/pki/pem_io.h"
#include "tools/pki/pki.h"
#include "tools/sandbox/account.h"
#include "tools/sandbox/options.h"
#include "tools/sandbox/platform.h"
#include "tools/sandbox/routes.h"
#include "tools/sandbox/sandbox_server.h"
#include "tools/service/failure.h"
#include "tools/service/service_main.h"
#include "tools/service/service_url.h"
#include "tools/service/signal_stopper.h"

namespace tplpush::sandbox {
namespace {

constexpr const char* kProgram = "tplpush-sandbox";

// The server's TLS context, together with the PEM text that MakeTls writes to --ca-out.
struct TlsSetup {
  pki::SslCtxPtr context;
  std::string trustPem;  // what a client should trust
};

// Reports under the program name and returns false. Callers use it with the comma operator, so one
// statement both reports and returns nullopt.
bool Fail(const std::string& message) {
  tools::ReportFailure(kProgram, message);
  return false;
}

pki::SslCtxPtr ServerContext(const std::string& certPem, const std::string& keyPem, std::string& error) {
  // The first certificate is the server's own; any further ones are sent as its chain.
  std::vector<pki::X509Ptr> chain = pki::ParseCertificates(certPem);
  pki::EvpPkeyPtr key = pki::ParsePrivateKey(keyPem);
  if (chain.empty()) {
    error = "no PEM certificate found";
    return nullptr;
  }
  if (!key) {
    error = "no unencrypted PEM private key found";
    return nullptr;
  }
  pki::SslCtxPtr ctx(SSL_CTX_new(TLS_server_method()));
  bool ok = ctx && SSL_CTX_set_min_proto_version(ctx.get(), TLS1_2_VERSION) == 1 &&
            SSL_CTX_use_certificate(ctx.get(), chain.front().get()) == 1;
  for (std::size_t i = 1; ok && i < chain.size(); ++i)
    ok = SSL_CTX_add1_chain_cert(ctx.get(), chain[i].get()) == 1;
  // SSL_CTX_check_private_key confirms that the key belongs to the certificate.
  ok = ok && SSL_CTX_use_PrivateKey(ctx.get(), key.get()) == 1 && SSL_CTX_check_private_key(ctx.get()) == 1;
  // Whatever OpenSSL queued along the way is discarded, on success too, so it cannot surface in
  // later OpenSSL calls on this thread.
  ERR_clear_error();
  if (!ok) {
    error = "the certificate and key cannot be used together";
    return nullptr;
  }
  return ctx;
}

std::optional<TlsSetup> MakeTls(const Options& options) {
  std::string certPem;
  std::string keyPem;
  TlsSetup setup;
  if (options.tls) {
    // With --tls a fresh CA and server certificate are made on each start. The certificate names
    // the loopback addresses, localhost and, when different, the --listen host.
    const pki::Pem ca = pki::MakeCa("tplpush-sandbox throwaway CA");
    std::vector<std::string> names = {"127.0.0.1", "::1", "localhost"};
    if (std::find(names.begin(), names.end(), options.host) == names.end()) names.push_back(options.host);
    const pki::Pem server = pki::MakeServerCert(ca, names);
    certPem = server.cert;
    keyPem = server.key;
    setup.trustPem = ca.cert;
  } else {
    // Both --cert and --key are set here. MakeTls runs only with --tls or --cert, and ParseOptions
    // accepts --cert only together with --key.
    std::optional<std::string> cert = pki::ReadFile(*options.certFile);
    std::optional<std::string> key = pki::ReadFile(*options.keyFile);
    if (!cert) return Fail("cannot read " + *options.certFile), std::nullopt;
    if (!key) return Fail("cannot read " + *options.keyFile), std::nullopt;
    certPem = *cert;
    keyPem = *key;
    setup.trustPem = *cert;
  }
  std::string error;
  setup.context = ServerContext(certPem, keyPem, error);
  if (!setup.context) return Fail(error), std::nullopt;
  // The file is written only after the context is built, so no certificate that failed is handed
  // out.
  if (options.caOut && !pki::WriteFile(*options.caOut, setup.trustPem)) {
    return Fail("cannot write " + *options.caOut), std::nullopt;
  }
  return setup;
}

int Run(const Options& options) {
  const bool demo = !options.accountFile;
  Account account;
  if (options.accountFile) {
    std::string error;
    std::optional<Account> loaded = LoadAccountFile(*options.accountFile, error);
    if (!loaded) return tools::ReportFailure(kProgram, error);
    account = std::move(*loaded);
  } else {
    account = DemoAccount(options.followers.value_or(kDemoFollowerCount));
  }
  // These are copied now because the account is moved into Platform below.
  const std::string appId = account.appId;
  const std::string appSecret = account.appSecret;
  const std::size_t followerCount = account.followers.size();

  std::optional<TlsSetup> tls;
  if (options.tls || options.certFile) {
    tls = MakeTls(options);
    if (!tls) return tools::kExitFailed;
  }

  Platform platform(std::move(account), options.recordFile, !options.anyFieldValues);
  if (!platform.RecordFileOpen()) return tools::ReportFailure(kProgram, "cannot open " + *options.recordFile);

  SandboxServer server(tls ? std::move(tls->context) : nullptr, options.latency, kMaxBodyBytes);
  InstallRoutes(server, platform);

  // Blocking SIGINT and SIGTERM before the server starts any thread means threads created later
  // inherit the mask. The same set is handed to the stopper below.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  int port = options.port;
  if (port == 0) {
    // bind_to_any_port returns the port the system picked, or a negative value on failure, which
    // the check below reports.
    port = server.bind_to_any_port(options.host);
  } else if (!server.bind_to_port(options.host, port)) {
    port = -1;
  }
  if (port < 0) return tools::ReportFailure(kProgram, tools::ListenFailure(options.host, options.port));
  if (!server.DeepenListenQueue()) return tools::ReportFailure(kProgram, "cannot listen on the bound socket");
  // The announced URL carries the real port, which is known only after binding.
  tools::AnnounceListening(std::cout, tools::ServiceUrl(options.host, port, tls.has_value()));
  if (demo) {
    std::cout << "demo account: AppId " << appId << " AppSecret " << appSecret << " (" << followerCount
              << " followers)" << std::endl;
  }

  tools::SignalStopper<SandboxServer> stopper(server, signals);
  // Blocks while serving; its result is not used, so Run returns 0 once it comes back.
  server.listen_after_bind();
  return 0;
}

}  // namespace
}  // namespace tplpush::sandbox

int main(int argc, char** argv) {
  using namespace tplpush::sandbox;
  return tplpush::tools::ServiceMain<Options>(kProgram, argc, argv, ParseOptions, UsageText, Run);
}
