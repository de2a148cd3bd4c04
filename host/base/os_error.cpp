/*
 * Formats system failures as the system's text plus the numeric code, from plain codes, error_code
 * values or the current errno.
 */
#include "host/base/os_error.h"

#include <cerrno>
#include <cstring>

namespace qmr {

std::string osErrorText(int code) {
    return std::string(std::strerror(code)) + " (os error " + std::to_string(code) + ")";
}

std::string osErrorText(const std::error_code &ec) {
    // Codes of other categories keep their own message, with no number added.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return osErrorText(ec.value());
    return ec.message();
}

std::string lastOsErrorText() { return osErrorText(errno); }

} // namespace qmr
