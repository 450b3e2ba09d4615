// Connects the sandbox's HTTP paths to the Platform.
#pragma once

#include "tools/sandbox/platform.h"
#include "tools/sandbox/sandbox_server.h"

namespace tplpush::sandbox {

inline constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

// Installs every route, the error replies and the request recording.
// `platform` must outlive `server`'s listening.
void InstallRoutes(SandboxServer& server, Platform& platform);

// Splits a request head into its request line's parts and its header
// lines, names and values as sent (values without surrounding blanks).
ReceivedRequest ParseRequestHead(const std::string& head);

}  // namespace tplpush::sandbox
