// Dialog templates found among a loaded module's resources.
#pragma once

#include "dialogs.h"

#include <optional>

namespace dialogs {

// The template named resourceName (ignoring the case of A to Z) in the resource section of
// module's file, with every text terminated and the item count within bounds.
std::optional<DialogTemplate> findTemplate(DialogModule module, const char* resourceName);

}  // namespace dialogs
