#pragma once
// How the helper servers end when they cannot run: one line on standard
// error, "PROGRAM: what went wrong", and an exit code that tells a mistake on
// the command line from a failure to start or serve.
#include <string>

namespace tplpush::tools {

inline constexpr int kExitFailed = 1;  // could not start, or stopped by an error
inline constexpr int kExitUsage = 2;   // the command line is wrong

// Writes "PROGRAM: MESSAGE" to standard error; returns kExitFailed.
int ReportFailure(const std::string& program, const std::string& message);

// Writes "PROGRAM: MESSAGE" and "Try PROGRAM --help" to standard error;
// returns kExitUsage.
int ReportUsageError(const std::string& program, const std::string& message);

// "cannot listen on HOST:PORT": a server could not bind or listen there.
std::string ListenFailure(const std::string& host, int port);

}  // namespace tplpush::tools
