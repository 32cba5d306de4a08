// What the template screens' files share: the names of the template
// folders of the system disk (the framework's), and the push of a screen's
// next step.
#pragma once

#include "dialog/frame/TemplateFolders.h"

class Dialog;

namespace template_screens {

// Pushes the next step; the caller returns what it answers.
int PushStep(Dialog* next);

}  // namespace template_screens
