// The recorder's own status codes: 0 is success, every failure of the system's
// own logic is one of these, passed up the call chain and finally shown on the
// 16-column display or logged. Platform statuses (B_...) are not in this set.
#pragma once

enum : int {
  // system, memory and loading
  ERR_NO_ERROR = 0,
  ERR_UNKNOWN = 1,
  ERR_WRONG_OP_SYSTEM = 2,
  ERR_NO_MEMORY = 3,
  ERR_LOW_MEMORY = 4,
  ERR_DATA_CORRUPTED = 5,
  ERR_SYSTEM_LOAD = 6,
  ERR_PROJECT_LOAD = 7,
  ERR_SAMPLE_RATE_MISMATCH = 8,
  ERR_AUDIO_FORMAT_MISMATCH = 9,
  ERR_DISK_WRONG_ID = 10,
  ERR_PROJECT_COUNT_MISMATCH = 11,

  // SCSI
  ERR_SCSI = 12,
  ERR_NO_SCSI_DEVICE = 13,
  ERR_SCSI_CHECK_CONDITION = 14,
  ERR_SCSI_BUSY = 15,

  // volumes and files
  ERR_NO_VOLUME = 16,
  ERR_WRITE_PROTECTED = 17,
  ERR_FILE_READ = 18,
  ERR_FILE_WRITE = 19,
  ERR_FLOPPY_CHANGED = 20,
  ERR_FILE_OPEN = 21,
  ERR_SECTOR_SIZE = 22,
  ERR_FILE_NOT_FOUND = 23,
  ERR_DIR_NOT_FOUND = 24,
  ERR_TOO_MANY_FILES = 25,
  ERR_TOO_MANY_DIRS = 26,
  ERR_END_OF_FILE = 27,
  ERR_INVALID_CLUSTER = 28,
  ERR_FORMAT = 29,
  ERR_VERIFY = 30,
  ERR_INVALID_BOOT = 31,
  ERR_USER_CANCELLED = 32,
  ERR_DISK_FULL = 33,
  ERR_DUPLICATE_FILENAME = 34,
  ERR_DIR_NOT_EMPTY = 35,
  ERR_INVALID_FAT = 36,
  ERR_INVALID_PARTITION = 37,

  // machine link
  ERR_LINK_TIMEOUT = 38,
  ERR_LINK_DUPLICATE_ID = 39,
  ERR_LINK_SYS_VERSIONS = 40,
  ERR_LINK_SLAVE_NOT_ACTIVE = 41,
  ERR_LINK_UNKNOWN_COMMAND = 42,
  ERR_LINK_COMMAND_FAILED = 43,
  ERR_LINK_NO_SLAVES = 44,

  // commands
  ERR_WRONG_STATE = 45,
  ERR_CANT_EXECUTE = 46,
  ERR_COMMAND_TIMEOUT = 47,
  ERR_CANT_SEND = 48,
  ERR_CANT_RECEIVE = 49,
  ERR_HOST_TOO_SLOW = 50,

  // audio volumes and audio-file import
  ERR_NOT_AUDIO_VOLUME = 51,
  ERR_NOT_AUDIO_VOLUME_2 = 52,
  ERR_NOT_AUDIO_VOLUME_3 = 53,
  ERR_NOT_WAVE_FILE = 54,
  ERR_BAD_HEADER_LEN = 55,
  ERR_NO_AUDIO_DATA = 56,
  ERR_NOT_PCM_AUDIO = 57,
  ERR_EXCESS_CHANNELS = 58,
  ERR_BAD_TIME_STAMP = 59,
  ERR_BAD_SAMPLE_RATE = 60,
  ERR_BAD_BIT_DEPTH = 61,
  ERR_BAD_TRACK_RANGE = 62,
  ERR_TRACK_TAKEN = 63,
  ERR_AUDIO_OVERLAPS = 64,

  // archiving and FTP
  ERR_WAITING_FOR_MEDIA = 65,
  ERR_FTP = 66,
  ERR_FTP_CONNECTION = 67,
  ERR_FTP_DATA_TRANSFER = 68,
  ERR_FTP_TIMEOUT = 69,
  ERR_DATA_TIMEOUT = 70,
  ERR_DESTINATION_FULL = 71,
  ERR_AUDIO_NOT_WRITTEN = 72,
  ERR_ZERO_LENGTH_REGION = 73,

  // the engine could not keep up
  ERR_PLAYBACK_TOO_SLOW = 128,
  ERR_RECORDING_TOO_SLOW = 160,
  ERR_DISK_READS_TOO_SLOW = 192,
  ERR_DISK_WRITES_TOO_SLOW = 224,
};

// The text of a code; "Unknown error code" for a code without one. Never null.
char const* ErrorText(int code);

// Logs "<text>: <code's text>" (text "ERROR" when null); nothing for code 0.
void PrintError(int code, char const* text);

// True for the FTP group (66 to 71).
bool IsFTPError(int code);
