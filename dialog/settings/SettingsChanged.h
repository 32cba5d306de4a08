// The one mark the settings screens leave when they change a setting.
#pragma once

#include "control/inc/Controller.h"

namespace settingsdialogs {

// The settings have changed: the controller's dirty state 4 has them saved.
inline void Dirty() { theController->DirtyState(4); }

}  // namespace settingsdialogs
