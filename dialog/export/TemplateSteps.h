// What the template screens' files share: the names of the template
// folders of the system disk, and the push of a screen's next step.
#pragma once

class Dialog;

namespace template_screens {

inline constexpr char kNameTemplates[] = "File Name Templates";
inline constexpr char kProjectTemplates[] = "Project Templates";

// Pushes the next step; the caller returns what it answers.
int PushStep(Dialog* next);

}  // namespace template_screens
