// Recovery copies of transcripts with unsaved changes, kept in the folder "recovery" of the
// application data folder so that a crash or a killed process loses at most the last few seconds of
// edits. The page writes one copy per job (named by the job's id) while the job has unsaved changes,
// removes it once the job is saved or discarded, and lists what is left at the next start.
#pragma once

#include <string_view>
#include <vector>

#include "host/base/atomic_write.h"
#include "host/command_table.h"

namespace qmr {

// Job ids are the page's UUIDs; anything else is refused so that an id can never name another path.
bool isRecoveryId(std::string_view id);

// Removes the copies of these jobs; unknown ids and copies that are already gone are skipped.
void removeRecoveryCopies(const std::vector<std::string> &ids);

// recovery_write {id, contents | upload | base64}, recovery_remove {id}, recovery_list → [[id, contents], …] by id.
void registerRecoveryCommands(CommandTable &table);

} // namespace qmr
