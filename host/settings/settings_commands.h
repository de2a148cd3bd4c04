// The settings text and the user's own language files, kept in the application data folder.
#pragma once

#include <string>
#include <string_view>

#include "host/command_table.h"

namespace qmr {

// The stored name of a user language file: every character that is not an ASCII letter, digit or
// "-" becomes "_", then ".xml" follows (pt-BR → pt-BR.xml, ../x → ___x.xml).
std::string localeFileName(std::string_view code);

void registerSettingsCommands(CommandTable &table);
void registerLocaleCommands(CommandTable &table);

} // namespace qmr
