// Operating-system failures as the page sees them: the system's text, " (os error ", the code, ")".
#pragma once

#include <string>
#include <system_error>

namespace qmr {

std::string osErrorText(int code);
std::string osErrorText(const std::error_code &ec);
// The text for the current `errno`.
std::string lastOsErrorText();

} // namespace qmr
