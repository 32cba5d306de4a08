// ISO 9660 images of folders of the system disk, made by the host's
// genisoimage in place of the recorder's mkisofs. The program runs with an
// argument vector; what it prints is turned into the image messages of the
// recorder's own program ('iSTR', 'iTSZ', 'iSTA', 'iCOM' or 'iCEN', 'iEND'),
// queued to the manager as its events 8, 16, 9, 12 or 18 and 20, which
// drive the background-task area and the job's status.
#include "platform/kernel/Files.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "ErrorCodes.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "archiver/BackgroundReporter.h"
#include "control/inc/ControllerBusy.h"
#include "file/filelib/records/FileSystem.h"
#include "iface/BackgroundTaskManager.h"
#include "iface/DVDStatus.h"
#include "iface/Grafix.h"
#include "platform/exec/CommandRunner.h"
#include "platform/storage/SystemPaths.h"
#include "archiver/ArchiverShared.h"

namespace {

// The recorder's image program is Debian's, found on the PATH.
constexpr char kImageProgram[] = "genisoimage";

// The index is the error number, so the order is fixed and the repeated texts must stay to keep
// later entries in place: 38 has to remain "File write error".
char const* const kBurnErrors[] = {"No error",
                                   "Incorrect target",
                                   "Drive not found",
                                   "No supported DVD/CD-Recorder",
                                   "No driver for CD/DVD-Recorder",
                                   "Bad write mode",
                                   "Input buffer err",
                                   "Can't blank disk",
                                   "No open session",
                                   "No CUE sheet",
                                   "CDtext not first",
                                   "Illegal startsec",
                                   "Lead-in write err",
                                   "Bad -pad option",
                                   "Oversize ISO img",
                                   "Oversize audio image",
                                   "Oversize WAV img",
                                   "Wrong audio code",
                                   "Too many options",
                                   "Too many options",
                                   "SAO RAW writing error",
                                   "SAO RAW writing error",
                                   "SAO RAW writing error",
                                   "No Clone writing",
                                   "Bad CD-Text file",
                                   "Text needs -dao or -raw96x",
                                   "Bad option place",
                                   "Too many options",
                                   "packet mode",
                                   "Cant get isosize",
                                   "Too many tracks",
                                   "Bad data sectors",
                                   "Bad speed option",
                                   "Bad fifo size",
                                   "Bad packet size",
                                   "No/Wring disk",
                                   "Drive not ready",
                                   "Data doesn't fit",
                                   "File write error",
                                   "File read error ",
                                   "Bad TOC type",
                                   "Buffer underrun ",
                                   "Task incomplete",
                                   "Press any button",
                                   "+R +RW writing not supported",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Data doesn't fit",
                                   "Can't set speed",
                                   "OPC error"};
// Taken from the table itself, so the range check in BurnErrorText follows when a text is added at
// the end.
constexpr int kBurnErrorCount = sizeof kBurnErrors / sizeof kBurnErrors[0];

// The image program's progress lines: "  9.98% done, estimate finish ...".
std::vector<int> ProgressOf(std::string const& text) {
  // Each value is in hundredths of a percent, in the order printed. For "  9.98% done" the search
  // stops at the percent sign, the inner loop steps back over "9.98", and 9.98 * 100 + 0.5 is cut
  // to 998. The 0.5 rounds, so a product that falls just under a whole number isn't lost.
  std::vector<int> out;
  for (size_t at = text.find("% done"); at != std::string::npos; at = text.find("% done", at + 1)) {
    size_t begin = at;
    while (begin > 0 &&
           (std::isdigit(static_cast<unsigned char>(text[begin - 1])) || text[begin - 1] == '.'))
      begin--;
    out.push_back(static_cast<int>(std::atof(text.substr(begin, at - begin).c_str()) * 100 + 0.5));
  }
  return out;
}

}  // namespace

// Takes any number: a negative one or one past the table gives "Unknown error", so callers can
// pass a stored error unchecked.
char const* BackgroundTaskManager::BurnErrorText(int error) {
  return error >= 0 && error < kBurnErrorCount ? kBurnErrors[error] : "Unknown error";
}

// Runs on imageThread and reports through Post alone; drawing, error and status are left to
// ImageMessage. The order of messages is started, size, progress, then complete or error, then
// ended. With sizeOnly the program runs once and no image is written.
int BackgroundTaskManager::RunImageProgram(std::vector<std::string> const& arguments,
                                           bool sizeOnly) {
  // The program's name and options are ours; the paths are mapped to the
  // host's, each one argument.
  auto run = [](std::vector<std::string> const& args) {
    // Three kinds of argument are told apart: "C:/x" goes through HostPathOf, "/boot/x" through
    // SystemPaths::ToHost, and an option such as "-r" passes as it is. A lettered path that
    // HostPathOf refuses is also passed unchanged.
    platform::Command command(kImageProgram);
    for (std::string const& a : args) {
      // A path of a host volume ("C:/...") or of the system ("/boot/...").
      std::string host;
      if (a.size() > 2 && a[1] == ':' && HostPathOf(a, &host))
        command.Arg(host);
      else
        command.Arg(!a.empty() && a[0] == '/' ? platform::SystemPaths::ToHost(a) : a);
    }
    platform::RunOptions options;
    options.output = platform::RunOptions::Output::Capture;
    options.errors = platform::RunOptions::Output::Capture;
    return platform::CommandRunner::Run(command, options);
  };
  Post(kImageStarted, 0);
  // The size comes first, as the recorder's program reports it before it
  // writes: the arguments without the image.
  std::vector<std::string> sizing = {"-print-size"};
  // Drops "-o" together with the path after it, hence the extra step of i. {"-r", "-J", "-V",
  // volume, "-o", out, from} becomes {"-print-size", "-r", "-J", "-V", volume, from}.
  for (size_t i = 0; i < arguments.size(); i++) {
    if (arguments[i] == "-o") {
      i++;
      continue;
    }
    sizing.push_back(arguments[i]);
  }
  platform::RunResult result = run(sizing);
  // The size is the number printed on the standard output, counted in 2048-byte blocks.
  if (result.Succeeded()) Post(kImageSize, static_cast<uint32_t>(std::atol(result.output.c_str())));
  if (result.Succeeded() && !sizeOnly) {
    result = run(arguments);
    // The progress lines are on the error output, which is captured whole, so these messages are
    // queued together once the program has ended.
    for (int p : ProgressOf(result.errors)) Post(kImageProgress, static_cast<uint32_t>(p));
  }
  if (result.Succeeded()) {
    Post(kImageComplete, 0);
  } else {
    Printf("%s: %s", kImageProgram, result.errors.c_str());
    if (!sizeOnly) {
      // What a failed program left is no image: nothing may burn it later.
      for (size_t i = 0; i + 1 < arguments.size(); i++)
        if (arguments[i] == "-o") {
          std::string const& image = arguments[i + 1];
          std::string host;
          bool const lettered = image.size() > 2 && image[1] == ':';
          if (!lettered) host = platform::SystemPaths::ToHost(image);
          // A lettered image path is removed only if it maps to the host; when HostPathOf refuses
          // it, host holds nothing usable and the removal is skipped.
          if (!lettered || HostPathOf(image, &host)) platform::files::RemoveFile(host);
        }
    }
    if (result.outcome == platform::RunResult::Outcome::Signaled ||
        result.outcome == platform::RunResult::Outcome::TimedOut) {
      // Killed, it sent no error: the end finds "Task incomplete".
      Printf("%s killed by signal %d", kImageProgram, result.termSignal);
    } else {
      // The host's program has no number for its failures but a full disk.
      bool const full = result.errors.find("No space left") != std::string::npos;
      Post(kImageError, full ? 38u : 0u);
    }
  }
  // Sent last on every path, because ImageEnded settles the job from the error that the earlier
  // messages left.
  Post(kImageEnded, 0);
  // Both callers run this on a thread and ignore the value; the outcome reaches the job through
  // the messages.
  return result.Succeeded() ? 0 : ERR_FILE_WRITE;
}

void BackgroundTaskManager::Post(uint32_t code, uint32_t parameter) {
  QueueEvent(MorvuEvent(code, parameter));
}

// Returns 0 as soon as the thread is started. The size arrives later as kImageSize, and the end of
// the job shows in the status.
int BackgroundTaskManager::GetISOImageSize(char const* source, char const* folder,
                                           char const* name) {
  std::string const image = std::string(name) + ".IMG";
  BackgroundTaskFileName(image.c_str());
  Printf("get ISO image size from %s", source);
  // Assigning to a std::thread that is still joinable ends the process, so the previous run is
  // waited for first. This can block the caller until that program is done.
  if (imageThread.joinable()) imageThread.join();
  // Copied into strings because the thread may still run after the caller's pointers are gone; the
  // lambda then captures its own copies.
  std::string const from = source, out = std::string(folder) + "/" + image, volume = name;
  imageThread = std::thread([this, from, out, volume] {
    RunImageProgram({"-r", "-J", "-V", volume, "-o", out, from}, true);
  });
  // Marks the job as watched, so ImageEnded leaves kCompleted or kFailed for the watcher and puts
  // no message on the controller.
  Status(kWatched);
  return 0;
}

// Like GetISOImageSize it returns before the work is done, but it leaves the status as it was, so
// the end is handled as watched or unwatched according to what the caller had set.
int BackgroundTaskManager::MakeISOImage(char const* source, char const* folder, char const* name) {
  std::string const image = std::string(name) + ".IMG";
  BackgroundTaskFileName(image.c_str());
  Printf("make ISO image %s from %s", image.c_str(), source);
  {
    RTXSemaphoreBlock lock(DrawSem());
    Area(nullptr, nullptr, -1, 1);
  }
  // The program runs beside the caller, as a team of its own would; its
  // messages reach the manager's queue in their order.
  if (imageThread.joinable()) imageThread.join();
  std::string const from = source, out = std::string(folder) + "/" + image, volume = name;
  imageThread = std::thread([this, from, out, volume] {
    RunImageProgram({"-r", "-J", "-V", volume, "-o", out, from}, false);
  });
  return 0;
}

// Turns the queued messages into screen, log and state. The member error carries the outcome
// between them: started sets kTaskIncomplete, complete clears it, error replaces it, and ended
// reads it.
void BackgroundTaskManager::ImageMessage(uint32_t code, uint32_t parameter) {
  char line[1200];
  switch (code) {
    case kImageStarted: {
      RTXSemaphoreBlock lock(DrawSem());
      operation.store(9);
      std::snprintf(line, sizeof line, "Creating %s ISO file", taskFileName);
      Area(line, "Compiling List...", -1, -1);
      totalMB = 0;
      Printf("mkisofs started");
      // The job counts as failed until kImageComplete says otherwise, so a program that was killed
      // and sent no error still ends as a failure.
      error.store(kTaskIncomplete);
      return;
    }
    case kImageSize: {
      RTXSemaphoreBlock lock(DrawSem());
      // 512 blocks of 2048 bytes make one MB, so the shift by 9 divides blocks into whole MB:
      // 358400 blocks give 700, and 300 blocks give 0, shown as "<1 MB".
      totalMB = static_cast<int>(parameter >> 9);
      if (totalMB > 0) {
        std::snprintf(line, sizeof line, "Creating %s ISO file %d MB", taskFileName, totalMB);
        Printf("ISO file size %d MB", totalMB);
      } else {
        std::snprintf(line, sizeof line, "Creating %s ISO file <1 MB", taskFileName);
        Printf("ISO file size <1 MB");
      }
      Area(line, nullptr, -1, -1);
      return;
    }
    case kImageProgress: {
      RTXSemaphoreBlock lock(DrawSem());
      // The parameter is in hundredths: 998 prints as 9.98%, while the bar gets the whole part, 9.
      double const percent = parameter / 100.0;
      std::snprintf(line, sizeof line, "Writing file %6.2f%% Complete", percent);
      Area(nullptr, line, static_cast<int>(parameter / 100), -1);
      Printf("mkisofs status %6.2f percent complete ", percent);
      return;
    }
    case kImageComplete:
      // Clears only the mark set at the start; an error stored in the meantime is kept.
      if (error.load() == kTaskIncomplete) error.store(0);
      return;
    case kImageError:
      if (theFileSystem != nullptr) theFileSystem->UnLock(8);
      if (parameter != 0) {
        Printf("mkisofs error %d", static_cast<int>(parameter));
        error.store(static_cast<int>(parameter));
      } else {
        Printf("mkisofs unspecified error");
        // A zero parameter means the cause is unknown. Storing 0 would read as success in
        // ImageEnded, so a nonzero code is put in its place.
        error.store(kPressAnyButton);
      }
      operation.store(0);
      return;
    case kImageEnded: ImageEnded(); return;
    default: return;
  }
}

// The caller must hold the drawing lock, since Area is called here, and must pass a buffer of at
// least 17 characters.
void BackgroundTaskManager::FailureText(char const* job, char* cut) {
  char const* text = BurnErrorText(error.load());
  Printf("***");
  Printf("*** ERROR:  %s FAILED  %s", job, text);
  Printf("***");
  Area(nullptr, text, 0, -1);
  // Cut to 16 characters plus the terminator: "No supported DVD/CD-Recorder" becomes "NO SUPPORTED
  // DVD".
  std::snprintf(cut, 17, "%.16s", text);
  for (char* c = cut; *c != 0; c++) *c = static_cast<char>(std::toupper(*c));
}

// Settles a finished image run. A cancel is looked at first, then a failure, then a burn that
// waits for the image, and plain success last, so a cancelled or failed image is never burned.
void BackgroundTaskManager::ImageEnded() {
  // Kept in a local because the member is reset to 0 further down while the branches still depend
  // on the outcome.
  int const failed = error.load();
  char cut[17] = {};
  {
    RTXSemaphoreBlock lock(DrawSem());
    if (failed != 0) {
      FailureText("IMAGE", cut);
    } else {
      Printf("mkisofs complete");
      Area(nullptr, "Task complete...", 100, -1);
    }
  }
  int const s = status.load();
  if (s == kCancelRequest) {
    status.store(kCancelled);
    ResetQueue();
    burnAfterImage = 0;
  } else if (failed != 0) {
    error.store(0);
    if (s == kWatched) status.store(kFailed);
    // With nobody watching, the job has to clean up after itself: the queue and the pending burn
    // are dropped, staged files are deleted, and the text stays for half a second before the
    // controller shows the cut error.
    if (s != kWatched) {
      operation.store(0);
      ResetQueue();
      burnAfterImage = 0;
      if (theFileSystem != nullptr) DeleteTempSysFiles(*theFileSystem->FileBurnList());
      Sleep(kHalfSecond);
      {
        RTXSemaphoreBlock lock(DrawSem());
        Area(nullptr, nullptr, -1, 0);
      }
      ControllerBusy::Get().Message("  IMAGE FAILED  ", cut, 0);
    }
  } else if (burnAfterImage != 0) {
    if (s != kWatched) {
      operation.store(0);
      // The sleep is outside the lock, so other drawing isn't held up while the text stands.
      Sleep(kHalfSecond);
      {
        RTXSemaphoreBlock lock(DrawSem());
        Area(nullptr, nullptr, -1, 0);
      }
      ControllerBusy::Get().Message(" BURNING CD/DVD ", nullptr, 0);
    }
    // Cleared before the burn starts, so the request holds for this image only. A watched job
    // keeps kWatched here, as it isn't over until the burn is.
    burnAfterImage = 0;
    BurnISOImage();
  } else {
    if (s == kWatched) status.store(kCompleted);
    if (s != kWatched) {
      operation.store(0);
      Sleep(kHalfSecond);
      {
        RTXSemaphoreBlock lock(DrawSem());
        Area(nullptr, nullptr, -1, 0);
      }
      ControllerBusy::Get().Message(" IMAGE COMPLETE ", nullptr, 0);
    }
  }
}
