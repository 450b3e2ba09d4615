#pragma once
// The two value types every layer passes around.
//
// Text  - program text: bytes in the program's code page (GB18030, a superset
//         of GBK), no terminator stored; where a routine reads "up to the first
//         0 byte" it says so.
// Bytes - a counted byte buffer that may hold 0 bytes anywhere.
#include <cstdint>
#include <string>
#include <vector>

namespace tplpush::text {

using Text = std::string;
using Bytes = std::vector<std::uint8_t>;

inline Bytes ToBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }
inline std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace tplpush::text

// The two shared types every folder speaks: program text and byte buffers.
namespace tplpush {
using text::Bytes;
using text::Text;
}  // namespace tplpush
