// Small text helpers shared by the host's commands.
#pragma once

#include <string>
#include <string_view>

namespace qmr {

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view bytes);
// `bytes` with every ill-formed sequence replaced by U+FFFD.
std::string lossyUtf8(std::string_view bytes);
// The part of a file name after its last ".", unless that dot is the name's first character;
// empty when there is none or when it is not valid UTF-8.
std::string fileExtension(std::string_view fileName);

} // namespace qmr
