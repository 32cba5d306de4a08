// The web server application: reads its settings file of Server, Host, VRes and Realm lines.
#include "web/PWApp.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/Files.h"
#include "platform/storage/FindDirectory.h"
#include "platform/storage/Path.h"
#include "platform/support/FoldedText.h"
#include "web/HModule.h"

namespace {

// PWApp's constructors both pass this signature to BApplication.
constexpr const char* kSignature = "application/x-vnd.Be-PW";

// Just the word "true" counts, so real=yes or real=1 in a VRes line reads as false.
bool IsTrue(const char* value) { return platform::CompareFolded(value, "true") == 0; }

// Reads the leading digits and ignores what follows, so "8080x" gives 8080. When strtol consumes
// nothing, as with "abc" or an empty value, end stays at value and the fallback is returned, which
// lets a bad port or maxcon keep its current setting.
int32 Decimal(const char* value, int32 fallback) {
  char* end = nullptr;
  long const n = std::strtol(value, &end, 10);
  return end == value ? fallback : int32(n);
}

// Receivers registered; read by every connection thread.
std::atomic<int> gLogReceivers{0};

// One settings line with its Realm passwd values hashed; false when the line
// holds no clear one.
bool HashRealmLine(std::string* line, int* count) {
  if (line->size() >= 4096) return false;  // read cut; left as it stands
  const char* const text = line->c_str();
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == '\0' || *p == '#') return false;
  char command[32];
  const char* q = get_next_token(command, p, sizeof command, ":");
  if (q == nullptr || *q != ':' || platform::CompareFolded(command, "Realm") != 0) return false;
  ++q;
  while (*q == ' ' || *q == '\t') ++q;
  char scratch[4096];
  // Just the returned position matters here: it marks where the ";" ends the fields. The scratch
  // copy is not read, and text after that point stays in the line untouched.
  const char* const end = get_next_token(scratch, q, sizeof scratch, ";");
  std::string const fields(q, size_t(end - q));
  // Spans of the clear values, from the back so offsets stay true.
  std::vector<std::pair<size_t, size_t>> spans;
  std::vector<std::string> clear;
  char name[32];
  char value[1024];
  const char* f = fields.c_str();
  for (;;) {
    while (*f == ' ' || *f == '\t' || *f == '\r' || *f == '\n') ++f;
    const char* const start = f;
    f = get_next_field(f, name, sizeof name, value, sizeof value);
    if (f == nullptr) break;
    // A value that is a hash already is left alone, so a file converted on one start is not hashed
    // a second time on the next.
    if (platform::CompareFolded(name, "passwd") == 0 && !HTTPRealm::IsHash(value)) {
      // Two offsets are added because start points into the copy, not the line. For "Realm: user=a
      // passwd=b;" the fields begin at 7 and passwd at 7 within them, so the span starts at 14 in
      // the line.
      spans.emplace_back(size_t(q - text) + size_t(start - fields.c_str()), size_t(f - start));
      clear.emplace_back(value);
    }
  }
  std::memset(value, 0, sizeof value);
  if (spans.empty()) return false;
  for (size_t i = spans.size(); i-- > 0;) {
    std::string const hash = HTTPRealm::HashPassword(clear[i].c_str());
    std::fill(clear[i].begin(), clear[i].end(), '\0');
    if (hash.empty()) return false;
    // The whole field is replaced, name included, so whatever case or quoting it had, it comes out
    // as passwd="..." with the hash inside the quotes.
    line->replace(spans[i].first, spans[i].second, "passwd=\"" + hash + "\"");
    ++*count;
  }
  return true;
}

// Writes the text in place of the file at path (through a new file beside
// it, so a failure leaves the old one whole), keeping its mode.
bool ReplaceFile(const std::string& path, const std::string& text) {
  platform::files::PathInfo const info = platform::files::Info(path);
  // A file that does not exist yet gets a mode that lets its owner alone read and write it.
  mode_t const mode = info.exists ? info.permissions : 0600;
  std::string const temp = path + ".new";
  FILE* out = std::fopen(temp.c_str(), "w");
  if (out == nullptr) return false;
  // The mode is set before any text goes in, so the passwords are not written to a file with wider
  // permissions than the one it replaces.
  platform::files::SetPermissions(out, mode);
  bool ok = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The call stands before "&& ok" here and in the fclose below, so both run even after a failed
  // write; otherwise the stream would stay open. Syncing before the rename keeps the name from
  // pointing at data that has not reached the disk.
  ok = platform::files::SyncStream(out) && ok;
  ok = std::fclose(out) == 0 && ok;
  if (ok && std::rename(temp.c_str(), path.c_str()) == 0) return true;
  // Removing the temporary file may change errno, and StartServers prints errno as the reason for
  // the failure.
  int const error = errno;
  std::remove(temp.c_str());
  errno = error;
  return false;
}

}  // namespace

// Rebuilds the text line by line and sets count to the number of passwords replaced. Line ends are
// kept as they were: "a\nb" comes back without a newline after b. With a count of 0 the result
// equals the input, so the caller need not write the file.
std::string PW_HashClearPasswords(const std::string& text, int* count) {
  *count = 0;
  std::string out;
  out.reserve(text.size());
  size_t at = 0;
  while (at < text.size()) {
    size_t const nl = text.find('\n', at);
    size_t const end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(at, end - at);
    HashRealmLine(&line, count);
    out += line;
    if (nl != std::string::npos) out += '\n';
    at = end + 1;
  }
  return out;
}

// Relaxed order is enough: the count guards no other data, and a stale value merely costs or adds
// a log line around the moment a receiver comes or goes.
bool PW_LogWanted() { return gLogReceivers.load(std::memory_order_relaxed) > 0; }

// StartServers writes this into a new settings file and then parses that file, so the lines
// without "#" are live settings and must stay valid for PW_ReadSettings. Indentation has no
// meaning to the parser; a VRes line belongs to the nearest Host line above it.
const char* const kPW_DEFAULT_SETTINGS =
    "# Pellow Web Server Virtual Hosts\n"
    "# Changes to this file will take effect when the server is restarted.\n"
    "# Format:\n"
    "# 1*(command ':' 1*field) \";\"\n"
    "# command = 'Server' | 'Host' | 'VRes' | 'Realm'\n"
    "# field = field-name \"=\" field-value\n"
    "# field-name = 1*31( ALPHA | DIGIT | '-' | '_' )\n"
    "# field-value = [\"\\\"\"] TEXT [\"\\\"\"]\n"
    "# Examples:# Server: port=80;\n"
    "# \tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n"
    "# \tHost: host=\"www.example.org\" webroot=\"/boot/home/example_html/\";\n"
    "# \t\tVRes: pattern=\"*.shtml\" type=\"text/x-server-parsed-html\" real=true;\n"
    "# \t\tVRes: pattern=\"cgi-bin/*/*\" type=\"application/x-vnd.PWV.File\" real=true;\n"
    "# \t\tVRes: pattern=\"old/*\" type=\"application/x-vnd.PWV.redirect\" real=false "
    "redirect=temporary href=\"http://www.example.org/new/\";\n"
    "# \t\tRealm: name=\"Admin CGI\" pattern=\"cgi-bin/*\" pattern=\"*.cgi\" user=\"Olen\" "
    "passwd=\"Quelbrin\";\n"
    "# \t\tRealm: name=\"RDA\" pattern=\"*\" user=\"Dunmoore\" passwd=\"Mirv Sandol\";\n"
    "\n"
    "Server: port=80;\n"
    "\tHost: host=\"Default-Host\" webroot=\"/boot/home/public_html/\";\n"
    "\t\tVRes: pattern=\"*.shtml\" type=\"text/x-server-parsed-html\" real=true;\n"
    "\t\tVRes: pattern=\"cgi-bin/*/*\" type=\"application/x-vnd.PWV.File\" real=true;\n"
    "\t\tVRes: pattern=\"*.cgi\" pattern=\"cgi-bin/*\" type=\"application/x-vnd.CGI\" "
    "real=true;\n"
    "\t\tVRes: pattern=\"*index.html\" pattern=\"index\" type=\"application/x-vnd.Be-directory\" "
    "real=false;\n"
    "\t\tVRes: pattern=\"tn/*\" type=\"image/PWThumbnail\" real=false;\n"
    "\t\tVRes: pattern=\"VBeIcons/*\" type=\"image/VBeIcon\" real=false;\n"
    "\t\tVRes: pattern=\"*\" type=\"application/x-vnd.PWV.404\" real=false;\n";

// Calls start once per server, and start takes over the hosts list. A server is complete only when
// the next Server line or the end of the file is reached: with ports 80 and 8080 in the file,
// start(80) runs at the second Server line and start(8080) after the loop.
void PW_ReadSettings(FILE* file, const std::function<void(int32, VHostsList*, int32)>& start) {
  auto hosts = std::make_unique<VHostsList>();
  VHost* current = nullptr;
  int32 port = 80;
  int32 maxcon = 32;
  bool serverSeen = false;
  char line[4096];
  while (io_getline(file, line, sizeof line, '\n') >= 0) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '\0' || *p == '#' || *p == '\r') continue;
    if (std::strchr(p, ':') == nullptr) continue;
    char command[32];
    p = get_next_token(command, p, sizeof command, ":");
    if (p == nullptr || *p != ':') continue;
    char fields[1024];
    p = get_next_token(fields, p + 1, sizeof fields, ";");

    bool const isServer = platform::CompareFolded(command, "Server") == 0;
    bool const isHost = platform::CompareFolded(command, "Host") == 0;
    bool const isVRes = platform::CompareFolded(command, "VRes") == 0;
    bool const isRealm = platform::CompareFolded(command, "Realm") == 0;
    if (!isServer && !isHost && !isVRes && !isRealm) continue;
    // These lines need a host to attach to. One that comes before the first Host line, or between
    // a new Server line and its first Host, is dropped.
    if ((isVRes || isRealm) && current == nullptr) continue;

    if (isServer) {
      // The first Server line starts nothing, as no earlier server is pending. Hosts listed above
      // it stay in the list and go to that first server.
      if (serverSeen) {
        start(port, hosts.release(), maxcon);
        hosts = std::make_unique<VHostsList>();
        current = nullptr;
      }
      serverSeen = true;
      // Back to the defaults, so a server does not inherit from the one before: after "Server:
      // port=8080 maxcon=4;" the line "Server: port=81;" gets maxcon 32.
      port = 80;
      maxcon = 32;
    }
    VHost* host = nullptr;
    VResource* resource = nullptr;
    std::vector<std::string> patterns;
    std::string realmName, user, password;
    if (isHost) host = new VHost;
    if (isVRes) resource = new VResource;

    char name[32];
    char value[1024];
    for (const char* f = fields;
         (f = get_next_field(f, name, sizeof name, value, sizeof value)) != nullptr;) {
      if (isServer) {
        if (platform::CompareFolded(name, "port") == 0) port = Decimal(value, port);
        if (platform::CompareFolded(name, "maxcon") == 0) maxcon = Decimal(value, maxcon);
      } else if (isHost) {
        if (platform::CompareFolded(name, "host") == 0) host->SetHost(value);
        if (platform::CompareFolded(name, "webroot") == 0) host->SetWebroot(value);
      } else if (isVRes) {
        // Field names not known here are kept as extras, such as redirect and href;
        // HModuleRoster::HandleRequest hands them to the module in pb->extras.
        if (platform::CompareFolded(name, "pattern") == 0)
          resource->AddPattern(value);
        else if (platform::CompareFolded(name, "type") == 0)
          resource->SetMimeType(value);
        else if (platform::CompareFolded(name, "real") == 0)
          resource->SetReal(IsTrue(value));
        else
          resource->AddExtra(name, value);
      } else {
        // The fields are gathered first because the realm's constructor wants name, user and
        // password together, while they may come in any order. Patterns add up; for the others the
        // last one given wins.
        if (platform::CompareFolded(name, "name") == 0) realmName = value;
        if (platform::CompareFolded(name, "pattern") == 0) patterns.emplace_back(value);
        if (platform::CompareFolded(name, "user") == 0) user = value;
        if (platform::CompareFolded(name, "passwd") == 0) password = value;
      }
    }
    // The clear text goes no further than the hashing.
    std::memset(value, 0, sizeof value);
    if (isHost) {
      hosts->AddVHost(host);
      // Later VRes and Realm lines attach to this host until another Host or Server line comes.
      current = host;
    } else if (isVRes) {
      current->AddVRes(resource);
    } else if (isRealm) {
      auto* realm = new HTTPRealm(realmName.c_str(), user.c_str(), password.c_str());
      std::fill(password.begin(), password.end(), '\0');
      for (auto const& pattern : patterns) realm->AddPattern(pattern.c_str());
      current->Realms()->AddRealm(realm);
    }
  }
  // The last server has no Server line after it to start it. This also runs when the file holds no
  // Server line, with port 80 and maxcon 32.
  start(port, hosts.release(), maxcon);
}

// Returns 0 when nobody listens, else the length vsnprintf reports, which can exceed what was sent
// because the text is cut at 4095 characters.
int32 log_printf(const char* format, ...) {
  // Nobody reads the lines: neither format nor post them.
  if (!PW_LogWanted()) return 0;
  char text[4096];
  va_list args;
  va_start(args, format);
  int const n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  BMessage message(kPW_LOG_LINE);
  message.AddString("log string", text);
  // Goes through the application's own message loop, so connection threads never touch the list of
  // receivers; MessageReceived passes the line on.
  be_app_messenger.SendMessage(&message);
  return n;
}

PWApp::PWApp() : BApplication(kSignature) {}
PWApp::PWApp(std::vector<std::string> args) : BApplication(kSignature, std::move(args)) {}

// Servers stop first, since their requests run through the modules the roster owns. The roster
// then leaves the looper before it is deleted, so no folder message can reach a dead handler.
PWApp::~PWApp() {
  StopAllServers();
  if (hmodule_roster != nullptr) {
    RemoveHandler(hmodule_roster);
    delete hmodule_roster;
    hmodule_roster = nullptr;
  }
}

// The order matters. Modules are loaded before any server starts, so the first request finds them,
// and the roster joins the looper before watching, because the folder's messages are delivered to
// it through that looper.
void PWApp::ReadyToRun() {
  BPath folder;
  find_directory(B_BEOS_ADDONS_DIRECTORY, &folder);
  folder.Append("pellow");
  hmodule_roster = new HModuleRoster;
  hmodule_roster->LoadModules(&folder);
  AddHandler(hmodule_roster);
  hmodule_roster->StartWatching(&folder);
  StartServers();
}

void PWApp::StartServers() {
  BPath path;
  if (find_directory(B_USER_SETTINGS_DIRECTORY, &path, true) != B_OK) return;
  path.Append("pellow");
  std::string const host = path.HostPath();
  FILE* file = std::fopen(host.c_str(), "r");
  if (file == nullptr) {
    // Opened for reading as well, so the defaults just written can be parsed from the same stream
    // after the rewind.
    file = std::fopen(host.c_str(), "w+");
    if (file == nullptr) return;
    io_printf(file, "%s", kPW_DEFAULT_SETTINGS);
    std::rewind(file);
  } else {
    // A realm's clear password does not stay clear in the file: it is
    // stored as its hash, which reads back as the same password.
    std::string text;
    char chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, n);
    int count = 0;
    std::string const hashed = PW_HashClearPasswords(text, &count);
    std::fill(text.begin(), text.end(), '\0');
    // Failing to store the hashes is reported but does not keep the servers from starting.
    if (count > 0 && !ReplaceFile(host, hashed))
      std::fprintf(stderr, "pellow: %s: cannot store the realm passwords hashed: %s\n",
                   host.c_str(), std::strerror(errno));
    // The stream still refers to the file opened above even when ReplaceFile has renamed a new one
    // over its name, so this run parses the original text and the hashes are read from the next
    // start on.
    std::rewind(file);
  }
  PW_ReadSettings(file, [this](int32 port, VHostsList* hosts, int32 maxcon) {
    StartServer(port, hosts, maxcon);
  });
  std::fclose(file);
  // One port that cannot be opened does not stop the others; the application quits when none of
  // them listens.
  if (CountServers() == 0) NothingListens();
}

void PWApp::NothingListens() {
  std::fprintf(stderr, "pellow: no server is listening; quitting\n");
  fExitStatus = 1;
  // Posted rather than quitting on the spot, so the current message finishes first and the quit
  // takes the usual path through QuitRequested.
  PostMessage(B_QUIT_REQUESTED);
}

// The server is added to fServers only once it listens. On failure the local pointer destroys the
// handler and listener on return, and CountServers stays as it was.
status_t PWApp::StartServer(int32 port, VHostsList* hosts, int32 maxcon) {
  auto server = std::make_unique<Server>();
  server->handler = std::make_unique<PWServer>(hosts);
  server->listener = std::make_unique<HTTPListener>(server->handler.get(), port, maxcon);
  server->status = server->listener->Start();
  if (server->status < 0) {
    std::fprintf(stderr, "pellow: cannot listen on port %ld: %s\n", long(port),
                 server->listener->StartError());
    return -1;
  }
  std::printf("pellow: listening on %s:%d\n", HTTPListener::BindAddress().c_str(),
              int(server->listener->Port()));
  // Output to a pipe or file is buffered, so without the flush a program waiting for this line
  // might not see it until much later.
  std::fflush(stdout);
  fServers.push_back(std::move(server));
  return 0;
}

status_t PWApp::StopServer(int32 index) {
  if (index < 0 || index >= CountServers()) return -1;
  // Stopped before the erase destroys the listener and the handler it was given a pointer to.
  fServers[size_t(index)]->listener->Stop();
  fServers.erase(fServers.begin() + index);
  return 0;
}

void PWApp::StopAllServers() {
  while (CountServers() > 0) StopServer(CountServers() - 1);
}

// The pointer is borrowed: it is good until StopServer or StopAllServers removes that server. An
// index out of range gives null.
HTTPListener* PWApp::ServerAt(int32 index) const {
  if (index < 0 || index >= CountServers()) return nullptr;
  return fServers[size_t(index)]->listener.get();
}

void PWApp::MessageReceived(BMessage* message) {
  if (message->what == kPW_LOG_LINE) {
    for (size_t i = 0; i < fLogMessengers.size();) {
      // A receiver that is gone or refuses the line is dropped. The index stays put after an erase
      // because the next one slides into its place: if the second of three fails, the third is now
      // at index 1.
      if (!fLogMessengers[i].IsValid() || fLogMessengers[i].SendMessage(message) != B_OK)
        fLogMessengers.erase(fLogMessengers.begin() + long(i));
      else
        ++i;
    }
    // Published after the pruning, so log_printf stops formatting lines once the last receiver has
    // gone.
    gLogReceivers.store(int(fLogMessengers.size()));
    return;
  }
  if (message->what == kPW_LOG_MESSENGER) {
    BMessenger messenger;
    if (message->FindMessenger("log messenger", &messenger) == B_OK)
      fLogMessengers.push_back(messenger);
    gLogReceivers.store(int(fLogMessengers.size()));
    return;
  }
  BApplication::MessageReceived(message);
}

bool PWApp::QuitRequested() {
  // The destructor stops the servers too; after this call it finds none left unless new ones were
  // started.
  StopAllServers();
  return BApplication::QuitRequested();
}
