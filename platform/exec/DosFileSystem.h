// The "dos" file system of small FAT media (a floppy disk): a device of the
// registry mounted at a folder with fs_mount_volume(where, device, "dos").
//
// The mount copies the medium's files and folders into the mount point's
// host folder (mtools reads the FAT12 or FAT16 image the device holds), so
// the recorder's host files reach them; the unmount puts the folder's
// contents back as the medium's only files, keeping its boot sector, label
// and serial number, and writes the medium through the device. A medium
// whose files did not change is not written. Files that no longer fit stay
// in the folder and the unmount fails (B_DEVICE_FULL), as a full disk
// refuses them. A medium that holds no FAT file system is refused
// (B_BAD_VALUE). Until the unmount the medium holds what it held at the
// mount.
//
// The volume's capacity is the medium's data area (1457664 bytes on a
// 1.44 MB floppy), its free bytes what the folder's files leave of it in
// whole clusters, its name the medium's label.
#pragma once

namespace platform {

// Adds the file system to the volume table; again does nothing.
void InstallDosFileSystem();

}  // namespace platform
