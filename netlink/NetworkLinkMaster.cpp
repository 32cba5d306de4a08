// The network link's master side: the slave table, the ID timers, the scan
// that configures the slaves, and the linked operations a master broadcasts
// to them and waits for. The recorder itself always runs as a slave; a unit
// made master (its two ports swapped, the slave network's address set)
// uses these.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MorvuSwitches.h"
#include "RTXDebug.h"
#include "RTXSemaphore.h"
#include "RTXSystem.h"
#include "RTXTimer.h"
#include "control/inc/Controller.h"
#include "engine/QD6.h"
#include "netlink/NetworkLinkTask.h"
#include "netlink/NetworkLinkTasks.h"

// ---- ID timers --------------------------------------------------------------

void NetworkLinkTask::TransmitIDTick() {}

// The tick reaches the task through the global pointer, and one that comes while no task exists is
// dropped.
void NetworkLinkTask::ConfirmIDTick() {
  if (theNetworkLink != nullptr) theNetworkLink->ConfirmIDTimeout();
}

// Runs when no answer came to an ID request. Counting from zero, the first and second time-outs
// ask again and the third ends the attempt with idRequestState at 0.
void NetworkLinkTask::ConfirmIDTimeout() {
  if (idRetries.fetch_add(1) + 1 >= 3) {
    Printf("Too many Transmit ID retries! I GIVE UP!");
    idRequestState.store(0);
    return;
  }
  Printf("NLNK: No ID confirmation!");
  // The next request draws a new tag.
  uniqueTag.store(0);
  // The next request goes out after a random delay of 1 to 97 timer units.
  transmitIDTimer->Start(std::rand() % 97 + 1);
}

// Asks for this unit's slave ID. The confirm timer is started before the packet goes out, so a
// request that gets no answer ends in ConfirmIDTimeout, which starts this one again.
void NetworkLinkTask::TransmitIDTimeout() {
  confirmIDTimer->Start(97);
  RTXSemaphoreBlock hold(syncSem, 0);
  // A tag already drawn is kept, so a repeated request is recognised by RegisterSlave as coming
  // from the same unit; 0 means that none is drawn.
  if (UniqueTag() == 0) DrawUniqueTag();
  Controller* const c = theController;
  long long const cue = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
  long const rate = c != nullptr ? c->MaxProjectSampleRate() : 0;
  int const tracks = c != nullptr ? c->NumPhysicalTracks() : 0;
  auto* packet = new NetworkLinkPacket(mncp::kBroadcast, mncp::kRequestSlaveID, 0);
  // RegisterSlave reads these fields back in this order: ID, tag, cue time, project rate, physical
  // tracks. A change here needs the same change there.
  packet->SetData8(static_cast<unsigned char>(LinkID()));
  packet->SetData16(UniqueTag());
  packet->SetData32(static_cast<unsigned long>(cue));
  packet->SetData32(static_cast<unsigned long>(rate));
  packet->SetData8(static_cast<unsigned char>(tracks));
  packet->Peer(idPeer.load(), 0);
  Printf(
      "Requesting Slave ID=%02d Tag=%04xH CueTime=%lld ms NumPhysicalTracks=%02d "
      "MaxProjectSampleRate()=%ld",
      LinkID(), static_cast<unsigned>(UniqueTag()), cue / 1000, tracks, rate);
  Transmit(packet);
}

// ---- the slave table --------------------------------------------------------

void NetworkLinkTask::ResetSlaveStatus() {
  activeSlaves.store(0);
  slaveCount.store(0);
  duplicateCount.store(0);
  // Called before the lock is taken, because it locks tableLock itself and a std::mutex must not
  // be locked twice by one thread.
  ResetLowestActiveSlave();
  std::lock_guard<std::mutex> guard(tableLock);
  for (unsigned short& tag : slaveTags) tag = 0;
}

// Empties the whole ordered table, not just its first entry; an entry with id 0 is a free place.
void NetworkLinkTask::ResetLowestActiveSlave() {
  std::lock_guard<std::mutex> guard(tableLock);
  for (SlaveEntry& e : table) e = SlaveEntry{};
}

// The range test comes first and keeps the shift within the 32 bits of the set.
bool NetworkLinkTask::SlaveActive(int id) const {
  return id >= 0 && id < 32 && (activeSlaves.load() & (1u << id)) != 0;
}

// Enters each active slave in the table; those already there keep their place and their track
// counts.
void NetworkLinkTask::FindLowestActiveSlave() {
  for (int id = 1; id <= kNumSlaves; ++id)
    if (SlaveActive(id)) InsertActiveSlave(id);
}

// Keeps the table packed and in rising order of ID, with the free places at the end. Inserting 3
// into 2, 5 gives 2, 3, 5. The position in this order decides which of the master's track numbers
// a slave gets.
void NetworkLinkTask::InsertActiveSlave(int id) {
  if (id < 1 || id > kNumSlaves) return;
  std::lock_guard<std::mutex> guard(tableLock);
  int at = 0;
  while (at < kNumSlaves && table[at].id != 0 && table[at].id < id) ++at;
  if (at == kNumSlaves || table[at].id == id) return;
  // Moved from the end backwards so that no entry is overwritten before it is copied. Since IDs
  // run from 1 to kNumSlaves without repeats, a new one always finds a free last place.
  for (int i = kNumSlaves - 1; i > at; --i) table[i] = table[i - 1];
  table[at] = SlaveEntry{id, 0, 0};
}

// Positions count from 1. A position outside the table gives -1, a free place gives 0.
int NetworkLinkTask::ActiveSlave(int position) const {
  if (position < 1 || position > kNumSlaves) return -1;
  std::lock_guard<std::mutex> guard(tableLock);
  return table[position - 1].id;
}

int NetworkLinkTask::ActiveSlaveNumPhysicalTracks(int position) const {
  bool const on = theController != nullptr && theController->NetworkLinkFlag() != 0;
  if (!on || position < 1 || position > kNumSlaves) return -1;
  std::lock_guard<std::mutex> guard(tableLock);
  return table[position - 1].physicalTracks;
}

// Adds up the tracks of the slaves before the nth, without the master's own: n = 1 gives 0, and
// with two slaves of 24 tracks each ahead of it n = 3 gives 48.
int NetworkLinkTask::CumulativeNumPhysicalSlaveTracks(int n) const {
  bool const on = theController != nullptr && theController->NetworkLinkFlag() != 0;
  if (!on || n < 1 || n > SlaveCount()) return -1;
  std::lock_guard<std::mutex> guard(tableLock);
  int sum = 0;
  for (int i = 0; i < n - 1; ++i)
    if (table[i].id != 0) sum += table[i].physicalTracks;
  return sum;
}

// The count is kept only if the ID is already in the table, so InsertActiveSlave has to come
// first; for an unknown ID or 0 nothing happens.
void NetworkLinkTask::StoreNumPhysicalTracksForSlave(int id, int count) {
  std::lock_guard<std::mutex> guard(tableLock);
  for (int i = 0; i < kNumSlaves; ++i) {
    if (table[i].id != id || id == 0) continue;
    table[i].physicalTracks = count;
    Printf("NLINK: Found slave #%d :  ID = %d  #Physical Tracks = %d", i + 1, id, count);
    return;
  }
}

void NetworkLinkTask::StoreNumLogicalTracksForSlave(int id, int count) {
  std::lock_guard<std::mutex> guard(tableLock);
  for (int i = 0; i < kNumSlaves; ++i) {
    if (table[i].id != id || id == 0) continue;
    table[i].logicalTracks = count;
    Printf("NLINK: Found slave #%d :  ID = %d  #Logical Tracks = %d", i + 1, id, count);
    return;
  }
}

// The index counts from 0 here, unlike the positions of ActiveSlave. 48 physical and 24 logical
// tracks give 2; 0 means that one of the two counts is not known yet.
int NetworkLinkTask::PhysicalToLogicalTrackCount(int index) const {
  if (index < 0 || index >= kNumSlaves) return 0;
  std::lock_guard<std::mutex> guard(tableLock);
  SlaveEntry const& e = table[index];
  return e.physicalTracks == 0 || e.logicalTracks == 0 ? 0 : e.physicalTracks / e.logicalTracks;
}

// Finds the slave that holds a track, numbered from 0 across this unit and then the slaves in
// table order. With 24 tracks on each unit, track 50 passes 24 and 48 and is track 2 of the second
// slave. Tracks of this unit, and those past the last slave, return 0 and leave onUnit at -1.
int NetworkLinkTask::WhichSlave(int track, int& onUnit) const {
  onUnit = -1;
  Controller* const c = theController;
  if (c == nullptr || c->NetworkLinkFlag() == 0 || track < 0) return 0;
  // The same kind of count must be used for this unit and for the slaves, or the bases would drift
  // apart.
  bool const logical = c->IsCompactGroupingOnAndAllowed();
  int base = logical ? c->NumLogicalTracks(0) : c->NumPhysicalTracks();
  if (track < base) return 0;
  std::lock_guard<std::mutex> guard(tableLock);
  for (SlaveEntry const& e : table) {
    if (e.id == 0) continue;
    int const count = logical ? e.logicalTracks : e.physicalTracks;
    if (track < base + count) {
      onUnit = track - base;
      return e.id;
    }
    base += count;
  }
  return 0;
}

// Like WhichSlave, but for a master in broadcast mode, starting after the viewable tracks and
// passing over slaves that are not active. When no slave holds the track it returns 0 and leaves
// onUnit untouched.
int NetworkLinkTask::GetSlaveIDFromTrack(int track, int* onUnit) {
  Controller* const c = theController;
  if (c == nullptr || !IsMaster() || !IsBroadcastMode()) return 0;
  // syncSem is taken before tableLock. RegisterSlave releases tableLock before it takes syncSem,
  // so it does not nest the two the other way round.
  RTXSemaphoreBlock hold(syncSem, 0);
  int base = c->NumViewableTracks();
  std::lock_guard<std::mutex> guard(tableLock);
  for (SlaveEntry const& e : table) {
    if (e.id == 0 || !SlaveActive(e.id)) continue;
    if (track >= base && track < base + e.logicalTracks) {
      if (onUnit != nullptr) *onUnit = track - base;
      return e.id;
    }
    base += e.logicalTracks;
  }
  return 0;
}

namespace {

// Tracks 25 to 48 of the mask as tracks 1 to 24.
ChannelMaskTemplate<PhysicalChannelMaskType> UpperHalf(
    ChannelMaskTemplate<PhysicalChannelMaskType> const& mask) {
  ChannelMaskTemplate<PhysicalChannelMaskType> out;
  for (int t = 24; t < BaseChannelMask::kTracks; ++t)
    if (mask.Track(t) != 0) out.SetTrack(t - 24);
  return out;
}

}  // namespace

// Only the tracks from 25 up are kept, moved down by 24, so track 30 is stored as track 6; the
// lower 24 are dropped.
void NetworkLinkTask::FromTracksMask(PhysMask mask) {
  std::lock_guard<std::mutex> guard(tableLock);
  fromTracks = UpperHalf(mask);
}

void NetworkLinkTask::ToTracksMask(PhysMask mask) {
  std::lock_guard<std::mutex> guard(tableLock);
  toTracks = UpperHalf(mask);
}

// Returns a copy made under the lock, so the caller can go on using it while the mask is being
// replaced.
NetworkLinkTask::PhysMask NetworkLinkTask::FromTracks() const {
  std::lock_guard<std::mutex> guard(tableLock);
  return fromTracks;
}

NetworkLinkTask::PhysMask NetworkLinkTask::ToTracks() const {
  std::lock_guard<std::mutex> guard(tableLock);
  return toTracks;
}

// ---- configuration as master ------------------------------------------------

int NetworkLinkTask::ConfigureSlaves() {
  if (IsMaster()) {
    // The old table, tags and duplicates are cleared before the scan goes out; clearing later
    // could wipe units that had answered already.
    ResetSlaveStatus();
    fixedCueMicros = theQD6 != nullptr ? theQD6->FixedCueMicroSecs() : 0;
    maxProjectRate = theController != nullptr ? theController->MaxProjectSampleRate() : 192000;
    // The scan is built and queued under the sync semaphore; the slaves'
    // requests are registered by the receiver meanwhile, so the wait itself
    // does not hold it.
    {
      RTXSemaphoreBlock hold(syncSem, 0);
      auto* scan = new NetworkLinkPacket(mncp::kBroadcast, mncp::kScanAllSlaves, 0);
      // The counter moves on with each scan, so successive scans carry different numbers.
      scan->SetData8(scanCounter++);
      scan->SetData16(static_cast<unsigned short>(mncp::kCurrentVersion));
      scan->Peer(slaveNetwork.load(), 0);
      Transmit(scan);
    }
    // Until a second passes without a unit being registered.
    while (acquire_sem_etc(slaveConfigSem, 1, B_RELATIVE_TIMEOUT, 1000000) == B_OK) {
    }
  }
  Printf("%d slaves configured", SlaveCount());
  // A duplicate ID outranks the count: 39 is returned even if other slaves registered properly, 44
  // if none did, 0 otherwise. A unit that is not master skips the scan and answers from the counts
  // it holds.
  if (DuplicateCount() != 0) return 39;
  return SlaveCount() == 0 ? 44 : 0;
}

// Meant for this unit's own ID: the pending request is ended, and the duplicate goes into the same
// count that ConfigureSlaves reports.
void NetworkLinkTask::ReportDuplicateID() {
  Printf("NLNK: Local ID %02xH is a DUPLICATE!", static_cast<unsigned>(UnitID()));
  duplicateCount.fetch_add(1);
  idRequestState.store(0);
}

int NetworkLinkTask::ConfigureBroadcastMode() {
  Printf(MORVU_MNCDebug3Flag, "NLNK: Broadcast Mode");
  // Solo mode is ended before the wait, because WaitForSlaves acts only in broadcast mode.
  soloMode.store(0);
  WaitForSlaves(2, 0);
  return 0;
}

int NetworkLinkTask::ConfigureSoloMode(int id) {
  (void)id;
  RTXSemaphoreBlock hold(syncSem, 0);
  return 0;
}

// Drops any pending realignment with its bias and takes this unit as locked again.
void NetworkLinkTask::RealignSlaves() {
  realignFlag.store(0);
  realignBias.store(0);
  localLocked.store(1);
}

void NetworkLinkTask::LocalLockedFlag(int locked) {
  // The earlier state is read before the new one is stored at the end. The message therefore
  // appears only when the lock is lost, while the realign flag is raised on each unlocked report.
  bool const wasLocked = localLocked.load() != 0;
  // A master asks for realignment only if MasterRealignFlag is set, a slave does so in any case; a
  // soloed unit just stores the state.
  if (locked == 0 && IsMaster() && !IsSoloed() && MasterRealignFlag() != 0) {
    if (wasLocked) Printf("Master is not locked!");
    RealignFlag(1);
    realignWord.store(0);
  } else if (locked == 0 && !IsMaster() && !IsSoloed()) {
    if (wasLocked) Printf("Slave is not locked!");
    RealignFlag(1);
  }
  localLocked.store(locked);
}

// Only error 3 counts as lack of memory and gives 1; any other value gives 0 and prints nothing.
// The operation's name is padded or cut to 10 characters, which with its prefix makes 16 and fits
// the buffer.
int NetworkLinkTask::RAMCheck(int error, char const* operation) const {
  if (error != 3) return 0;
  char text[24] = "";
  if (operation != nullptr) std::snprintf(text, sizeof text, "CAN'T %-10.10s", operation);
  Printf("NetworkLink::RAMCheck(): %s : NO FREE RAM!", text);
  return 1;
}

// ---- what a master hears from its slaves -----------------------------------

bool NetworkLinkTask::MasterHears(NetworkLinkPacket& packet) {
  // True means that the packet is used up, even if nothing was done with it; false leaves it to
  // others.
  switch (packet.Command()) {
    case mncp::kRequestSlaveID: RegisterSlave(packet); return true;
    case mncp::kSlaveStatus: {
      int const id = packet.GetData8();
      // Read only to get past these two bytes to the status that follows.
      packet.GetData16();
      int const reported = packet.GetData8();
      // Only a configured slave counts; status 4 is a failure, 5 the
      // completion of WAIT_FOR_SLAVES and of everything before it.
      if (!SlaveActive(id)) return true;
      if (reported == kStatusFailed) slaveError.store(1);
      if (reported == kStatusWaitDone) SlaveCompleted();
      return true;
    }
    case mncp::kSlaveAck:
    case mncp::kSlaveReturnData: return true;
    default: return false;
  }
}

// Answers a unit's request for an ID: grants it or calls it a duplicate, enters a new unit in the
// table and wakes the scan in ConfigureSlaves.
void NetworkLinkTask::RegisterSlave(NetworkLinkPacket& packet) {
  int const id = packet.GetData8();
  unsigned short tag = packet.UniqueTag();
  int tracks = -1;
  if (packet.MoreBytes()) {
    // The broadcast form: tag, cue time, project rate, physical tracks.
    unsigned short const own = packet.GetData16();
    // The tag that comes with the packet itself goes first; the one in the data serves only when
    // that is 0.
    if (tag == 0) tag = own;
    packet.GetData32();
    packet.GetData32();
    if (packet.MoreBytes()) tracks = packet.GetData8();
  }
  // Refused without a reply. Tag 0 cannot be accepted, because in slaveTags it marks an ID that
  // nobody holds.
  if (id < 1 || id > kNumSlaves || tag == 0) {
    Printf("NLNK: Slave ID request refused (ID=%d Tag=%04xH)", id, static_cast<unsigned>(tag));
    return;
  }
  unsigned long answer = mncp::kGrantSlaveID;
  {
    std::lock_guard<std::mutex> guard(tableLock);
    // An ID belongs to the first tag that asks for it. If tag 1234 holds ID 3, a repeated request
    // with 1234 is granted again, while one with 5678 is a duplicate.
    if (slaveTags[id] != 0 && slaveTags[id] != tag) answer = mncp::kDuplicateSlaveID;
    if (answer == mncp::kGrantSlaveID) slaveTags[id] = tag;
  }
  if (answer == mncp::kDuplicateSlaveID) {
    Printf("NLNK: Slave ID %02d is a DUPLICATE! (Tag=%04xH)", id, static_cast<unsigned>(tag));
    duplicateCount.fetch_add(1);
  } else if (!SlaveActive(id)) {
    // Reached only on a unit's first grant, so a repeated request does not raise the count a
    // second time.
    activeSlaves.fetch_or(1u << id);
    slaveCount.fetch_add(1);
    InsertActiveSlave(id);
  }
  // Must follow InsertActiveSlave, since the count is stored in the entry made there.
  if (answer == mncp::kGrantSlaveID && tracks >= 0) StoreNumPhysicalTracksForSlave(id, tracks);
  {
    RTXSemaphoreBlock hold(syncSem, 0);
    auto* reply = new NetworkLinkPacket(SlaveIDtoMySlaveIDbitMask(id), answer, tag);
    reply->Peer(packet.PeerAddress(), packet.PeerPort());
    Transmit(reply);
  }
  // One more unit: the scan goes on for another second.
  release_sem(slaveConfigSem);
}

// ---- the linked operations --------------------------------------------------

bool NetworkLinkTask::MasterBroadcasts() const {
  // The linked operations below do nothing and return 0 unless this holds; while a network command
  // is being carried out they are not sent on.
  return IsMaster() && IsBroadcastMode() && !NetworkLinkBlock::InCommandFlag();
}

int NetworkLinkTask::Broadcast(NetworkLinkPacket* packet) {
  packet->Peer(slaveNetwork.load(), 0);
  // Computed last, when the callers have put in all their data; anything added later would not be
  // covered.
  packet->ComputeChecksum();
  return Transmit(packet);
}

// The smallest headroom in samples: at 48000 a broadcasting master gets 4800, a multiprocessor
// unit otherwise 9600, and any other 0. Broadcasting is tested first and so decides when both
// apply.
int NetworkLinkTask::MinHeadroom() {
  int const rate = theController != nullptr ? theController->SampleRate() : 0;
  if (MasterBroadcasts()) return rate / 10;
  return theQD6 != nullptr && theQD6->IsMultiProcessor() ? rate / 5 : 0;
}

int NetworkLinkTask::MinHeadroomTicks() {
  int const rate = theController != nullptr ? theController->SampleRate() : 0;
  // Headroom divided by rate is a time in seconds, scaled here by 291: 4800 samples at 48000 give
  // 29, the fraction being cut. A rate of 0 returns 0 instead of dividing.
  return rate > 0 ? static_cast<int>(291LL * MinHeadroom() / rate) : 0;
}

// Asks the slaves to report when they are done and waits for them. A non-zero force lifts only the
// command flag's hold; the unit must still be a master in broadcast mode, or 0 is returned at
// once.
int NetworkLinkTask::WaitForSlaves(int timeoutSeconds, int force) {
  bool const acts =
      IsMaster() && IsBroadcastMode() && (force != 0 || !NetworkLinkBlock::InCommandFlag());
  if (!acts) return 0;
  // A completion signalled too late for an earlier wait must not end this one.
  while (acquire_sem_etc(slaveCompleteSem, 1, B_RELATIVE_TIMEOUT, 0) == B_OK) {
  }
  // Set before the broadcast, because SlaveCompleted ignores an answer that finds the count at 0.
  // The semaphore is then released before the wait, so others can transmit meanwhile.
  outstanding.store(SlaveCount());
  {
    RTXSemaphoreBlock hold(syncSem, 0);
    Broadcast(new NetworkLinkPacket(mncp::kBroadcast, mncp::kWaitForSlaves, 0));
  }
  return WaitForCommandComplete(timeoutSeconds);
}

// Returns 38 after a time-out, 43 if a slave reported a failure, 0 otherwise. A wait of 60 seconds
// is stretched to 3600; other values are taken as given.
int NetworkLinkTask::WaitForCommandComplete(int timeoutSeconds) {
  if (timeoutSeconds == 60) timeoutSeconds = 3600;
  // With no slaves, or when the last one has already answered, there is nothing to wait for. A
  // signal left over from that is drained by the next WaitForSlaves.
  if (outstanding.load() > 0) {
    bigtime_t const wait = static_cast<bigtime_t>(timeoutSeconds) * 1000000;
    if (acquire_sem_etc(slaveCompleteSem, 1, B_RELATIVE_TIMEOUT, wait) != B_OK) {
      Printf("NLNK: Timeout waiting for command complete");
      // From here on late answers find 0 and no longer signal the semaphore.
      outstanding.store(0);
      // A completion that came just after the time-out is taken with it.
      acquire_sem_etc(slaveCompleteSem, 1, B_RELATIVE_TIMEOUT, 0);
      slaveError.store(0);
      return 38;
    }
  }
  // The slaves answer as soon as the broadcast is out, often before this
  // task gets here: a failure reported since the last wait ended counts,
  // also one taken before this wait began.
  return slaveError.exchange(0) != 0 ? 43 : 0;
}

// Only the slave that takes the count from 1 to 0 signals the waiting task. With two slaves the
// first leaves 1 and stays silent, the second releases the semaphore, and a further answer finds 0
// and changes nothing.
int NetworkLinkTask::SlaveCompleted() {
  int left = outstanding.load();
  // When another thread changes the count in between, the failed exchange loads the new value into
  // left and the loop tries again from there.
  while (left > 0 && !outstanding.compare_exchange_weak(left, left - 1)) {
  }
  if (left == 1) release_sem(slaveCompleteSem);
  return 0;
}

int NetworkLinkTask::Nothing() {
  if (!MasterBroadcasts()) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  Broadcast(new NetworkLinkPacket(mncp::kBroadcast, mncp::kNothing, 0));
  return 0;
}

// Returns once the packet is handed over, without waiting for the slaves to unmount; the same
// holds for the naming and deleting operations below.
int NetworkLinkTask::Unmount(int mode) {
  if (!MasterBroadcasts()) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(mncp::kBroadcast, mncp::kUnmountDisk, 0);
  packet->SetData8(static_cast<unsigned char>(mode));
  Broadcast(packet);
  return 0;
}

namespace {

// A counted name of at most 255 bytes.
void SetCounted(NetworkLinkPacket* packet, char const* name) {
  // The length travels in one byte, so longer names are cut at 255. A null name is sent as length
  // 0 with no bytes after it.
  size_t const length = name != nullptr ? strnlen(name, 255) : 0;
  packet->SetData8(static_cast<unsigned char>(length));
  if (length > 0) packet->SetData(name, static_cast<int>(length));
}

}  // namespace

int NetworkLinkTask::NameProject(int project, char const* name) {
  if (!MasterBroadcasts()) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(mncp::kBroadcast, mncp::kNameProject, 0);
  packet->SetData8(static_cast<unsigned char>(project));
  SetCounted(packet, name);
  Broadcast(packet);
  return 0;
}

int NetworkLinkTask::NameTrack(int a, int b, char const* name) {
  if (!MasterBroadcasts()) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(mncp::kBroadcast, mncp::kNameTrack, 0);
  packet->SetData8(static_cast<unsigned char>(a));
  packet->SetData8(static_cast<unsigned char>(b));
  SetCounted(packet, name);
  Broadcast(packet);
  return 0;
}

int NetworkLinkTask::DeleteProject(int project) {
  if (!MasterBroadcasts()) return 0;
  RTXSemaphoreBlock hold(syncSem, 0);
  auto* packet = new NetworkLinkPacket(mncp::kBroadcast, mncp::kDeleteProject, 0);
  packet->SetData8(static_cast<unsigned char>(project));
  Broadcast(packet);
  return 0;
}

int NetworkLinkTask::SlaveTrackName(char const* name) {
  // Sends nothing: the name is only kept here, cut to the buffer's size, and null becomes an empty
  // name.
  std::snprintf(slaveTrackName, sizeof slaveTrackName, "%s", name != nullptr ? name : "");
  return 0;
}

// Turns a slave's track into the master's numbering by adding the viewable tracks and the physical
// tracks of the slaves ahead of it. With 24 viewable tracks and one slave of 24 before it, track 3
// becomes 51. A slave that is not in the table gives 0.
int NetworkLinkTask::SlaveToMasterTrack(int slaveID, int track) {
  Controller* const c = theController;
  if (c == nullptr || !IsMaster() || !IsBroadcastMode()) return 0;
  int base = c->NumViewableTracks();
  std::lock_guard<std::mutex> guard(tableLock);
  for (SlaveEntry const& e : table) {
    if (e.id == 0) continue;
    if (e.id == slaveID) return track + base;
    base += e.physicalTracks;
  }
  return 0;
}
