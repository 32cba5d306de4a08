// What the template screens' files share: the names of the template
// folders of the system disk (the framework's), and the push of a screen's
// next step.
#pragma once

#include <cstddef>

#include "dialog/frame/TemplateFolders.h"

class Dialog;

namespace template_screens {

// Pushes the next step; the caller returns what it answers.
int PushStep(Dialog* next);
// "%s:%s/%s" of the system disk's letter, its system files and the folder
// of file-name or of project templates; false (the failure logged) when the
// system disk has no such path or it does not fit.
bool TemplateDestination(bool fileNames, char* out, size_t size);

}  // namespace template_screens
