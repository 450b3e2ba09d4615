// A TLS client's opening flight, for tests that play clients which start a
// handshake and then stall.
#pragma once

#include <string>

namespace tplpush::test {

// The bytes of a fresh ClientHello from an OpenSSL client with its default
// settings ("" when OpenSSL cannot make one). Sent over several
// connections, each gets a handshake of its own.
std::string MakeClientHello();

}  // namespace tplpush::test
