// `veloma rename --undo`: the renames of a log taken back, the last first.
#pragma once

#include "command/commands.h"

namespace veloma::command {

// Restores each entry the log `options.undo` records to its old name where
// it is still the entry renamed and nothing else holds that name; the restores
// are logged like the renames they undo.
int Undo(const RenameOptions& options);

}  // namespace veloma::command
