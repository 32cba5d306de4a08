// The accelerator board's disk ids: the DSP board driver does the work. The
// board carries every audio disk, so one driver serves all eight ids.
#include "Drivers/storage/Storage.h"
#include "Drivers/storage/StorageDevice.h"
#include "Drivers/t31lib/T31.h"

namespace {

// Passed to the driver with each sense buffer, so the callers' sense areas need room for 32 bytes.
constexpr int kSenseLength = 32;

// The driver's answer, or `fallback` (the base's) when no driver exists.
template <typename F>
int OnBoard(int fallback, F f) {
  // Looks at the driver pointer on each call, so a board that appears later is used from then on.
  // The fallback decides what a missing board looks like: below, 0 lets control calls pass
  // quietly, while 13 makes disk transfers fail.
  return theJR37 != nullptr ? f(*theJR37) : fallback;
}

}  // namespace

void StorageVelmoretta::InitCopyBufferClusters(ClusterID const* clusters, int count) {
  // With no board there is nothing to set up, and the caller is not told.
  if (theJR37 != nullptr) theJR37->InitCopyBufferClusters(clusters, count);
}

int StorageVelmoretta::NumTracks() const {
  // The base's count is worked out before OnBoard runs, even when the board then gives the answer.
  return OnBoard(StorageDevice::NumTracks(), [](T31& b) { return b.NumTracks(); });
}

bool StorageVelmoretta::IsTrackValid(int track) const {
  // Written out without OnBoard because the answer is a bool; the base is asked only when there is
  // no driver.
  return theJR37 != nullptr ? theJR37->IsTrackValid(track) : StorageDevice::IsTrackValid(track);
}

int StorageVelmoretta::CanMirrorDisks() const {
  // The driver's answer is reduced to 1 or 0, and without a board mirroring counts as not
  // possible.
  return OnBoard(0, [](T31& b) { return b.CanMirrorDisks() ? 1 : 0; });
}

int StorageVelmoretta::SetSampleCount(SampleNumber a, SampleNumber b, SampleNumber c) {
  // The first of the control calls that answer 0 without a board, so a caller cannot tell a
  // missing board from success by the status.
  return OnBoard(0, [&](T31& t) { return t.SetSampleCount(a, b, c); });
}

int StorageVelmoretta::Direction(unsigned char forward) {
  return OnBoard(0, [&](T31& t) { return t.Direction(forward); });
}

int StorageVelmoretta::XfadeTime(unsigned long a1, unsigned long a2, unsigned long b1,
                                 unsigned long b2, unsigned long c1, unsigned long c2) {
  return OnBoard(0, [&](T31& t) { return t.XfadeTime(a1, a2, b1, b2, c1, c2); });
}

int StorageVelmoretta::CancelAutoPunch() {
  return OnBoard(0, [](T31& t) { return t.CancelAutoPunch(); });
}

int StorageVelmoretta::ResetAndHold() {
  return OnBoard(0, [](T31& t) { return t.ResetAndHold(); });
}

int StorageVelmoretta::WriteVerify(int on) {
  return OnBoard(0, [&](T31& t) { return t.WriteVerify(on); });
}

int StorageVelmoretta::SampleSize(int size) {
  return OnBoard(0, [&](T31& t) { return t.SampleSize(size); });
}

int StorageVelmoretta::EnableCompensation(int on) {
  return OnBoard(0, [&](T31& t) { return t.EnableCompensation(on); });
}

int StorageVelmoretta::EnableCompression(int on) {
  return OnBoard(0, [&](T31& t) { return t.EnableCompression(on); });
}

int StorageVelmoretta::Cue(unsigned char track, unsigned char listIndex, unsigned long offset) {
  // Storage::Cue passes its arguments on through device 0 after preparing the host's own buffers,
  // so the host path and the board are cued by the same call.
  return OnBoard(0, [&](T31& t) { return t.Cue(track, listIndex, offset); });
}

int StorageVelmoretta::Arm(SampleNumber at, StorageMask first, StorageMask second,
                           StorageMask third) {
  return OnBoard(0, [&](T31& t) { return t.Arm(at, first, second, third); });
}

int StorageVelmoretta::Go(unsigned long counter) {
  return OnBoard(0, [&](T31& t) { return t.Go(counter); });
}

int StorageVelmoretta::Pause(SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.Pause(at); });
}

int StorageVelmoretta::Jog(unsigned long factor, unsigned long counter) {
  return OnBoard(0, [&](T31& t) { return t.Jog(factor, counter); });
}

int StorageVelmoretta::ScrubbingUpdate(StorageMask tracks) {
  return OnBoard(0, [&](T31& t) { return t.ScrubbingUpdate(tracks); });
}

int StorageVelmoretta::Slip(StorageMask tracks, int amount, unsigned short* result) {
  // Without a board the result is not written although the status is 0, so a caller should set it
  // beforehand.
  return OnBoard(0, [&](T31& t) { return t.Slip(tracks, amount, result); });
}

int StorageVelmoretta::SlipAndCue(StorageMask tracks, SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.SlipAndCue(tracks, at); });
}

int StorageVelmoretta::ReadCounter(unsigned long* counter) {
  // The counter keeps its old value when no board is present, again with status 0.
  return OnBoard(0, [&](T31& t) { return t.ReadCounter(counter); });
}

int StorageVelmoretta::GetSyncTime(unsigned long* time, SampleNumber* at) {
  // As with ReadCounter, neither output is written when there is no board.
  return OnBoard(0, [&](T31& t) { return t.GetSyncTime(time, at); });
}

int StorageVelmoretta::StartSMPTEOut(SampleNumber at) {
  return OnBoard(0, [&](T31& t) { return t.StartSMPTEOut(at); });
}

int StorageVelmoretta::StartSMPTE(int on) {
  return OnBoard(0, [&](T31& t) { return t.StartSMPTE(on); });
}

int StorageVelmoretta::AssignChannels(StorageMask play, StorageMask record, int mode) {
  return OnBoard(0, [&](T31& t) {
    // The group and disk layout is read from Storage at the moment of the call, so a later change
    // of layout reaches the driver only with another AssignChannels.
    return t.AssignChannels(play, record, Storage::TracksPerGroup(), Storage::ChannelsPerDisk(),
                            mode);
  });
}

int StorageVelmoretta::MorePlaylists(unsigned char track, Playlist const* lists, int first) {
  // Receives the lists that Storage::MorePlaylists forwards through device 0. The driver gets the
  // caller's array, not the host's double-buffered copy.
  return OnBoard(0, [&](T31& t) { return t.MorePlaylists(track, lists, first); });
}

int StorageVelmoretta::MoreClusters(unsigned char disk, ClusterID const* clusters, int first) {
  // Receives the free clusters that Storage::MoreClusters forwards, with the disk number
  // unchanged.
  return OnBoard(0, [&](T31& t) { return t.MoreClusters(disk, clusters, first); });
}

int StorageVelmoretta::GroupTracks(unsigned char group, StorageMask tracks, int reset) {
  return OnBoard(0, [&](T31& t) { return t.GroupTracks(group, tracks, reset); });
}

int StorageVelmoretta::ComputeMungeBlock(MungeOp const* ops, unsigned short count,
                                         int samplesPerCluster) {
  return OnBoard(0, [&](T31& t) {
    // The cluster length becomes unsigned here, so a negative value would turn into a very large
    // one. The last two arguments are fixed for this path.
    return t.ComputeMungeBlock(ops, count, static_cast<unsigned long>(samplesPerCluster), 16, 0);
  });
}

int StorageVelmoretta::ReverseAudio(Playlist const* sources, ClusterID const* destinations, int n,
                                    int samplesPerCluster) {
  return OnBoard(0, [&](T31& t) {
    // The sample count must not be negative here either, because it is made unsigned for the
    // driver.
    return t.ReverseAudio(sources, destinations, n, static_cast<unsigned long>(samplesPerCluster));
  });
}

int StorageVelmoretta::GainChange(Playlist const* sources, ClusterID const* destinations,
                                  unsigned long a, unsigned long b, unsigned long c,
                                  unsigned long d, unsigned long n, int samplesPerCluster) {
  return OnBoard(0, [&](T31& t) {
    // The four values and n go through in the order given; only the cluster length changes its
    // type.
    return t.GainChange(sources, destinations, a, b, c, d, n,
                        static_cast<unsigned long>(samplesPerCluster));
  });
}

void StorageVelmoretta::SetByteRatio(int ratio) {
  // Has no status to return, so without a board the ratio is dropped silently.
  if (theJR37 != nullptr) theJR37->SetByteRatio(ratio);
}

int StorageVelmoretta::DoSCSI(unsigned char id, unsigned char const* cdb, unsigned long length,
                              unsigned char* data, unsigned char* sense, int timeoutSeconds,
                              int negotiate) {
  // Tested before the board, so a missing command gives 12 whether or not a driver exists.
  if (cdb == nullptr) return 12;
  return OnBoard(13, [&](T31& t) {
    // The length is passed on whole, including a write bit that Storage::BusSectors may have put
    // into it.
    return t.DoSCSI(id, cdb, length, data, sense, kSenseLength, timeoutSeconds, negotiate);
  });
}

int StorageVelmoretta::ReadSectors(unsigned char id, unsigned long lba, unsigned short count,
                                   unsigned char* data, unsigned char* sense,
                                   unsigned short sectorSize, int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // The sense length goes in between the sense buffer and the sector size, so the driver's
    // argument order differs from this method's.
    return t.ReadSectors(id, lba, count, data, sense, kSenseLength, sectorSize, timeoutSeconds);
  });
}

int StorageVelmoretta::WriteSectors(unsigned char id, unsigned long lba, unsigned short count,
                                    unsigned char const* data, unsigned char* sense,
                                    unsigned short sectorSize, int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // The driver only sends the buffer; it never writes into it.
    return t.WriteSectors(id, lba, count, const_cast<unsigned char*>(data), sense, kSenseLength,
                          sectorSize, timeoutSeconds);
  });
}

int StorageVelmoretta::CopyClusters(ClusterID const* from, ClusterID const* to,
                                    unsigned short count, unsigned char* sense,
                                    int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // The cluster geometry comes from this object and is used for the whole call, source and
    // destination alike. Storage::CopyClusters calls this on the source disk's device, so that
    // disk's sizes apply.
    return t.CopyClusters(from, to, count, static_cast<int>(ClusterSize()),
                          static_cast<int>(SectorsPerCluster()), sense, kSenseLength,
                          timeoutSeconds);
  });
}

int StorageVelmoretta::BackupClusters(unsigned char tapeId, ClusterID const* clusters,
                                      unsigned short count, unsigned short* done,
                                      unsigned char* sense, int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // The geometry is that of the object the tape id led to, not of the disks named in the
    // clusters. Without a board, done is not written and the status is 13.
    return t.BackupClusters(tapeId, clusters, count, static_cast<int>(ClusterSize()),
                            static_cast<int>(SectorsPerCluster()), done, sense, kSenseLength,
                            timeoutSeconds);
  });
}

int StorageVelmoretta::RestoreClusters(unsigned char tapeId, ClusterID const* clusters,
                                       unsigned short count, unsigned short* done,
                                       unsigned char* sense, int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // Uses the same geometry as BackupClusters, so the sizes must match those in force when the
    // tape was written.
    return t.RestoreClusters(tapeId, clusters, count, static_cast<int>(ClusterSize()),
                             static_cast<int>(SectorsPerCluster()), done, sense, kSenseLength,
                             timeoutSeconds);
  });
}

int StorageVelmoretta::ZeroClusters(ClusterID const* clusters, unsigned short count,
                                    unsigned char* sense, int timeoutSeconds) {
  return OnBoard(13, [&](T31& t) {
    // Unlike the copy and tape calls, this one hands over no cluster geometry.
    return t.ZeroClusters(clusters, count, sense, kSenseLength, timeoutSeconds);
  });
}

int StorageVelmoretta::GetSense(unsigned char* sense) {
  // With no board the status is 0 and the sense buffer keeps what it held, so 0 alone does not
  // mean fresh sense data.
  return OnBoard(0, [&](T31& t) { return t.GetSense(sense, kSenseLength); });
}

int StorageVelmoretta::FillMemory(unsigned long value) {
  return OnBoard(0, [&](T31& t) { return t.FillMemory(value); });
}

int StorageVelmoretta::ResetSCSITransfers(int device) {
  // A missing board counts as success for this and the two resets that follow, since there are no
  // transfers of its own to stop.
  return OnBoard(0, [&](T31& t) { return t.ResetSCSITransfers(device); });
}

int StorageVelmoretta::ResetSCSIQueue() {
  return OnBoard(0, [](T31& t) { return t.ResetSCSIQueue(); });
}

int StorageVelmoretta::ResetSCSIBus() {
  return OnBoard(0, [](T31& t) { return t.ResetSCSIBus(); });
}

bool StorageVelmoretta::BusSettlesAtOnce() {
  // OnBoard works in ints, so the bool goes through 1 or 0 and back. Without a board the answer is
  // false.
  return OnBoard(0, [](T31& t) { return t.SettlesAtOnce() ? 1 : 0; }) != 0;
}

int StorageVelmoretta::SetDeviceParameters() {
  return OnBoard(0, [&](T31& t) {
    // Sends the geometry as one set read from this object's own getters, so the base must hold the
    // new values before this is called. Without a board it returns 0, and a size change then rests
    // on the base alone.
    return t.SetSCSIDeviceParameters(ID(), BytesPerUnit(), ClusterSize(), SectorSize(),
                                     static_cast<int>(FirstClusterSector()), AllowTags() ? 1 : 0);
  });
}

int StorageVelmoretta::SetSectorSize(int id, unsigned long sectorSize, int allowTags) {
  // The base goes first because SetDeviceParameters reads the sizes back from it. If the base
  // refuses, its status is returned and the board is not told.
  int const status = StorageDevice::SetSectorSize(id, sectorSize, allowTags);
  return status != 0 ? status : SetDeviceParameters();
}

int StorageVelmoretta::SetClusterSize(int id, int sectorsPerCluster, int firstClusterSector,
                                      int multiple) {
  int const status =
      StorageDevice::SetClusterSize(id, sectorsPerCluster, firstClusterSector, multiple);
  // Same order as in SetSectorSize: the driver hears of the new cluster layout only after the base
  // has accepted it, and its own status is then the result.
  return status != 0 ? status : SetDeviceParameters();
}

int StorageVelmoretta::SetRecordMirror(int source, int destination) {
  // Returns 0 without a board, so CanMirrorDisks is the call that tells whether mirroring is there
  // at all.
  return OnBoard(0, [&](T31& t) { return t.SetRecordMirror(source, destination); });
}
