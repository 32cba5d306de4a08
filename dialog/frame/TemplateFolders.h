// The template folders of the system disk as the template screens and the
// new-project preference list them.
#pragma once

class CFileManagementData;
class MoDirExplorer;
template <class T>
class CDList;

namespace template_screens {

inline constexpr char kNameTemplates[] = "File Name Templates";
inline constexpr char kProjectTemplates[] = "Project Templates";

}  // namespace template_screens

// Points the system device's host cursor at the template folder ("Project
// Templates" or "File Name Templates" of the system files), lists the
// folder into the system volume's file list and makes the cursor walk it,
// with the named entry selected when it is there (else the first). The
// cursor is null when the system device has none or it cannot be set on
// the folder; the list is null when the folder cannot be found.
MoDirExplorer* Template_OpenFolder(char const* folder, char const* select,
                                   CDList<CFileManagementData>** list);
// The choice of a project template: the "Project Templates" folder's list
// (the cursor set on the folder), with "DEFAULT SETTINGS" and, while the
// current project is defined, "CURRENT SETTINGS" in front; the cursor walks
// it from the first entry. Null without the folder's volume.
// With alwaysCurrent "CURRENT SETTINGS" is offered whatever the project.
CDList<CFileManagementData>* Template_ProjectList(MoDirExplorer* cursor,
                                                  bool alwaysCurrent = false);
