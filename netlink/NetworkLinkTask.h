// The network link's own task ("NLNK:NetworkLink"): the MNCP slave that a
// network remote-control program (the MNC master) scans, grants a link ID,
// polls and commands over UDP. It owns the link's state, judges every
// datagram the receiver hands it, answers polls at once on the receiver's
// task, and runs each command on its own task through the controller's
// queued commands. It is the installed NetworkLink of iface/NetworkLink.h.
//
// The recorder acts only for one master: the one whose GRANT_SLAVE_ID gave
// this unit its link ID. Scans are answered to anyone (they only make the
// unit announce itself); polls and commands from any other sender are
// dropped and counted. A master that has not been heard for
// kGrantLeaseMicros loses the grant to the next one that grants the ID.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CDList.h"
#include "ChannelMask.h"
#include "RTXTask.h"
#include "SampleNumber.h"
#include "iface/NetworkLink.h"
#include "netlink/NetworkLinkPacket.h"
#include "platform/kernel/OS.h"

class BFile;
class CStorageDeviceData;
class VolumeExplorer;
class ErrorTimer;
struct NetworkLinkResult;
class RTXEvent;
class RTXFunctionTimer;
class NetworkLinkTransmitter;
class RTXQueue;
class RTXSemaphore;
class NPEData;
class RTXSocket;
struct RTXMessage;

// The counts of what came in, for the log and the tests.
struct NetworkLinkCounts {
  std::atomic<unsigned long> datagrams{0};
  std::atomic<unsigned long> accepted{0};
  std::atomic<unsigned long> refusedVersion{0};
  std::atomic<unsigned long> refusedOff{0};
  std::atomic<unsigned long> refusedArchiver{0};
  std::atomic<unsigned long> badChecksum{0};
  std::atomic<unsigned long> badLength{0};  // length field, truncated, excess or over-long
  std::atomic<unsigned long> notForUs{0};
  std::atomic<unsigned long> notGranted{0};  // polls and commands from a master without the grant
  std::atomic<unsigned long> queueFull{0};
  std::atomic<unsigned long> polls{0};
  std::atomic<unsigned long> commands{0};
};

class NetworkLinkTask : public RTXTask, public NetworkLink {
 public:
  static constexpr int kQueueSize = 512;
  static constexpr int kReceivePort = 8934;
  static constexpr int kSendPort = 8932;
  static constexpr bigtime_t kGrantLeaseMicros = 30000000;
  static constexpr unsigned kMessagePacket = 1;
  static constexpr unsigned kMessageTick = 2;

  // Command status values of the status reply.
  enum CommandStatus {
    kStatusIdle = 1,
    kStatusInProgress,
    kStatusCompleted,
    kStatusFailed,
    kStatusWaitDone
  };

  // Acceptance codes and the link layer's result codes.
  enum : int {
    kAccept = 0,
    kRefuseVersion = 7,
    kRefuseOff = 8,
    kRefuseArchiver = 9,
    kBatchRefused = 88
  };

  // address: the unit's own IPv4 address ("*" every address); the sockets
  // are opened at once (GetNetFlag tells whether they were).
  NetworkLinkTask(unsigned short receivePort, unsigned short sendPort, std::string address = "*");
  ~NetworkLinkTask() override;

  void Main() override;
  // One message of either queue, without waiting: what Main does with it.
  // false when both queues were empty.
  bool Step();
  int Tick();

  // ---- what the lower layers ask (iface/NetworkLink.h) ----
  bool CanSaveState() const override;
  void SelectIdleMode() override;
  void SelectMasterMode() override;
  void SelectSlaveMode() override;
  void SendArchiverProgress(unsigned long percent) override;

  // ---- queuing ----
  // The packet to the command queue; 1 when queued (the task then owns it).
  int QueueEvent(NetworkLinkPacket* packet, int limit);
  // The batch gate, then QueueEvent; 1 when the packet was taken.
  int PreQueueEvent(NetworkLinkPacket* packet, int limit);

  // ---- one datagram from the receive socket (on the receiver's task) ----
  void HandleDatagram(unsigned char const* bytes, size_t count, uint32_t address,
                      unsigned short port);
  int AcceptIncomingPacket(unsigned major, unsigned minor, unsigned build, unsigned command);
  // A whole, accepted packet: identity, polls, and the commands for the task.
  void Process(NetworkLinkPacket& packet);
  int RespondToPoll(NetworkLinkPacket const& poll);
  // The status reply's arm, record, solo and edit masks as logical tracks,
  // a serial-link master's slaves among them.
  void GetMNCTrackMasks(ChannelMaskTemplate<LogicalChannelMaskType>& arm,
                        ChannelMaskTemplate<LogicalChannelMaskType>& record,
                        ChannelMaskTemplate<LogicalChannelMaskType>& solo,
                        ChannelMaskTemplate<LogicalChannelMaskType>& edit);
  // One group of 24 tracks of a mask (0 tracks 1-24, 1 tracks 25-48) as
  // '0' and '1', track by track, a blank after every fourth; text holds
  // kMaskTextSize bytes. Returns text.
  static constexpr int kMaskTextSize = 31;
  static char* Display24BitMaskBinaryFormat(ChannelMaskTemplate<LogicalChannelMaskType> const& mask,
                                            int group, char* text);
  static char* Display24BitMaskBinaryFormat(
      ChannelMaskTemplate<PhysicalChannelMaskType> const& mask, int group, char* text);

  // ---- replies (each queued to the transmitter for the packet's peer) ----
  void SendAck(unsigned long command, uint32_t address, unsigned short port);
  int SendReturnData(NetworkLinkPacket* packet);
  // A reply of data type 1 or 2 built from the bytes, to the grant holder;
  // 1 when queued, 0 for another type or no bytes.
  int SendReturnData(unsigned long command, unsigned long type, void const* data, int length);
  void RequestSlaveID(uint32_t address, unsigned short port);

  // ---- command execution (on the task) ----
  int ProcessPacket(NetworkLinkPacket* packet);
  int MarkSpecialLocatePoint(int command);

  // One line of the paged list replies: a file or directory name, a notes
  // line, 256 bytes of a LIST chunk, a file's header.
  struct TextEntry {
    static constexpr int kTextSize = 256;
    char text[kTextSize] = {};
    int32_t length = 0;
    int32_t kind = 0;  // 1 file (and every other list), 2 directory
  };
  struct ProjectEntry {
    int32_t number = -1;
    char name[17] = {};  // blank-padded to 16
  };
  using TextList = std::vector<TextEntry>;
  static void AddEntry(TextList* list, char const* text, size_t length, int kind);

  // The project and notes commands' lists, kept until the next such command.
  std::vector<ProjectEntry> const& ProjectList() const { return projectList; }
  TextList const& NotesList() const { return notesList; }
  TextList const& ChunkList() const { return chunkList; }
  TextList const& HeaderList() const { return headerList; }
  void DeleteProjectList() { projectList.clear(); }
  void DeleteNotesList() { notesList.clear(); }
  void DeleteChunkList() { chunkList.clear(); }
  void DeleteHeaderList() { headerList.clear(); }
  // The next free project opened as the current one; 0, or the error flag
  // of opening it (*returnCode 47 when no number is free).
  int NewProject(int* project, unsigned long* returnCode);
  int BuildNotesList(int project);
  // The LIST chunk data of a RIFF file in 256-byte entries, and its first 36
  // bytes as one entry; 0 or a return code. The path is a system path from
  // the peer.
  int BuildChunkList(std::string const& path);
  int BuildHeaderList(std::string const& path);
  // CD drive statuses as return codes and texts: 0 for -1 and every
  // non-negative status, else 70 door open, 71 not ready, 72 no media, 73
  // media changed, 74 any other error.
  static int ConvertCD_Command_Error_2_MNC_RETCODE(int status);
  static void ConvertCD_Command_Error_2_MNC_RETSTRING(char* text, int status);
  static int ConvertCD_MediaPresent_Error_2_MNC_RETCODE(int status);
  static int ConvertCD_Play_Error_2_MNC_RETCODE(int status);
  bool ClipPlaying() const { return clipPlaying.load(); }

  // ---- remote browsing and import ----
  // The drive list rebuilt (the transport stopped first); 0.
  int ScanVolumes();
  void ShowDVDStatus();
  // The archiver pointed at the volume, a recorder disk's medium locked; 0
  // or the return code.
  int CheckAndLockDisk(int volumeID, int deviceID);
  int UnlockDiskAndRestoreSystemState(int volumeID);
  // The current folder's entries as the file list; 0 or the return code.
  int BuildVFileList();
  int SelectDirectoryByName(char const* name);
  int ReloadCurrentDirectory();
  // Mode 0 unmarks, 1 marks the file for import (*track the one given).
  int SelectFile(int mode, char const* name, int* track);
  VolumeExplorer* Explorer() const { return explorer.get(); }
  TextList const& FileList() const { return fileList; }
  CDList<CStorageDeviceData>& Devices() { return devices; }
  // The archiver command a remote started and whose end the tick answers
  // (-1 none).
  long ArchiverCommand() const { return archiverCommand; }
  bool CDLoop() const { return cdLoop.load(); }

  // 0 when an edit range is usable, else its return code; fadeType 0 MID
  // (the range must outlast one crossfade), 1 PRE, 2 POST (two).
  int IsInvalidEdit(SampleNumber in, SampleNumber out, SampleNumber fade, int fadeType);
  // The bytes of the first LIST chunk captured by the last chunk walk.
  int32_t ListLength() const { return listLength; }

  // ---- batches ----
  void ProcessBatchedCommands();
  bool BatchOpen() const { return batchOpen.load(); }
  bool BatchRunning() const { return batchRunning.load(); }
  size_t BatchSize() const;

  // ---- the master side: a unit that runs the network link as master. It
  // is made with the two ports swapped (it hears its slaves on the port
  // they answer to and sends to the port they listen on), its broadcasts
  // go to the slave network's address, and it registers the slaves that
  // request an ID while it configures. Nothing in the recorder selects
  // master mode; these belong to the link's interface. ----
  using PhysMask = ChannelMaskTemplate<PhysicalChannelMaskType>;
  static constexpr int kNumSlaves = 7;
  struct SlaveEntry {
    int id = 0;  // 0 a free entry
    int physicalTracks = 0;
    int logicalTracks = 0;
  };
  // Where the master's broadcasts go (IPv4, network order; 0 nowhere).
  void SlaveNetwork(uint32_t address) { slaveNetwork.store(address); }
  uint32_t SlaveNetwork() const { return slaveNetwork.load(); }
  // The scan: 0, 39 a duplicate ID was reported, 44 no slave found.
  int ConfigureSlaves();
  int ConfigureBroadcastMode();
  int ConfigureSoloMode(int id);
  void ResetNetworkLinkSlaves() {}
  void TransmitIDTimeout();
  void ConfirmIDTimeout();
  void ReportDuplicateID();
  void RealignSlaves();
  // The slave table: active slaves in ascending ID order.
  void ResetSlaveStatus();
  void ResetLowestActiveSlave();
  void FindLowestActiveSlave();
  void InsertActiveSlave(int id);
  bool SlaveActive(int id) const;
  int SlaveCount() const { return slaveCount.load(); }
  int DuplicateCount() const { return duplicateCount.load(); }
  // Positions 1 to 7; -1 outside.
  int ActiveSlave(int position) const;
  int ActiveSlaveNumPhysicalTracks(int position) const;
  int CumulativeNumPhysicalSlaveTracks(int n) const;
  void StoreNumPhysicalTracksForSlave(int id, int count);
  void StoreNumLogicalTracksForSlave(int id, int count);
  // Entry index from 0: physical tracks per logical track, 0 when unknown.
  int PhysicalToLogicalTrackCount(int index) const;
  // A track of the linked system (from 0): the slave's ID and the track on
  // it; 0 and -1 for this unit's own tracks and beyond the last unit.
  int WhichSlave(int track, int& onUnit) const;
  int GetSlaveIDFromTrack(int track, int* onUnit);
  void FromTracksMask(PhysMask mask);
  void ToTracksMask(PhysMask mask);
  PhysMask FromTracks() const;
  PhysMask ToTracks() const;
  int RealignFlag() const { return realignFlag.load(); }
  void RealignFlag(int flag) { realignFlag.store(flag); }
  int MasterRealignFlag() const { return masterRealignFlag.load(); }
  void MasterRealignFlag(int flag) { masterRealignFlag.store(flag); }
  int RealignBias() const { return realignBias.load(); }
  void RealignBias(int bias) { realignBias.store(bias); }
  int RealignWord() const { return realignWord.load(); }
  bool IsPolling() const { return polling.load() != 0; }
  bool IsSoloMode() const { return soloMode.load() != 0; }
  bool IsBroadcastMode() const { return !IsSoloMode(); }
  int SoloID() const { return soloID.load(); }
  bool IsSoloed() const { return IsSoloMode() && SoloID() == LinkID(); }
  int IDRequestState() const { return idRequestState.load(); }
  int IDRetries() const { return idRetries.load(); }
  // The last lock report of this unit's sync reference.
  void LocalLockedFlag(int locked);
  int LocalLockedFlag() const { return localLocked.load(); }
  // 1 (and the log line) for error 3, out of memory; else 0.
  int RAMCheck(int error, char const* operation) const;

  // The master's linked operations: each broadcast only by a master in
  // broadcast mode outside a link command (else nothing sent, 0).
  int MinHeadroom();
  int MinHeadroomTicks();
  // 0, 38 a time-out, 43 a slave failed.
  int WaitForSlaves(int timeoutSeconds, int force);
  int WaitForCommandComplete(int timeoutSeconds);
  int SlaveCompleted();
  int OutstandingSlaves() const { return outstanding.load(); }
  int Unmount(int mode);
  int Nothing();
  int NameProject(int project, char const* name);
  int NameTrack(int a, int b, char const* name);
  int DeleteProject(int project);
  int SlaveTrackName(char const* name);
  char const* SlaveTrackNameBuffer() const { return slaveTrackName; }
  int SlaveToMasterTrack(int slaveID, int track);

  // ---- DHCP: the receive socket re-opened on the machine's new address
  // (the file system's) when DHCP gave it another one; whether it was ----
  bool DHCPresetReceiveSocket();
  // The same with the address found: only once the sockets are up and the
  // receive socket listens, for an address not 0.0.0.0 and not the one in
  // use. Not while the receiver waits on the socket.
  bool ResetReceiveSocket(std::string const& found);

  // ---- state ----
  int Status() const { return status.load(); }
  void Status(unsigned char value) { status.store(value); }
  unsigned short UniqueTag() const { return uniqueTag.load(); }
  void DrawUniqueTag();
  int LinkID() const;
  int UnitID() const;
  bool IsMaster() const;
  bool IsSlave() const;
  bool DuplicateIDdisableFlag() const { return duplicateIDdisable.load() != 0; }
  void DuplicateIDdisableFlag(int flag) { duplicateIDdisable.store(flag); }
  int GetMvlinkSlaveFlag() const { return machineLinkSlave.load(); }
  int GetFlags() const;
  // The ID's destination bit, 0 for IDs outside 1 to 7.
  static unsigned char SlaveIDtoMySlaveIDbitMask(int id);
  static void DisplayDestIDBinaryFormat(unsigned char dest, char* text);
  // The master holding the grant (network order), 0 while none does.
  uint32_t GrantedMaster() const;

  unsigned short GetReceivePort() const { return ReceivePort(); }
  unsigned short GetSendPort() const { return SendPort(); }
  int GetNetFlag() const { return netFlag; }
  int GetSocketsInitializedFlag() const { return socketsInitialized.load(); }
  void SetSocketsInitializedFlag(int flag) { socketsInitialized.store(flag); }
  std::string const& LocalAddress() const { return localAddress; }
  RTXSocket* ReceiveSocket() const { return receiveSocket; }
  RTXSocket* SendSocket() const { return sendSocket; }
  RTXSemaphore* GetSyncSem() const { return syncSem; }
  RTXSemaphore* GetRecvSocketSem() const { return recvSocketSem; }
  RTXSemaphore* GetSendSocketSem() const { return sendSocketSem; }
  RTXQueue* CommandQueue() const { return commandQueue; }
  RTXQueue* TimerQueue() const { return timerQueue; }
  ErrorTimer* Errors() const { return errors; }
  NetworkLinkCounts const& Counts() const { return counts; }

  // A queue message carrying a packet, and the packet back (null for
  // another kind).
  static void PacketMessage(RTXMessage* message, NetworkLinkPacket* packet, unsigned kind);
  static unsigned MessageKind(RTXMessage const& message);
  static NetworkLinkPacket* MessagePacket(RTXMessage const& message);

 private:
  using Result = NetworkLinkResult;
  void InitializeSockets();
  void Handle(RTXMessage const& message);
  // The controller's network-link flag follows the preference.
  void FollowNetworkControl();
  bool FromGrantHolder(NetworkLinkPacket const& packet);
  bool GrantAvailableTo(uint32_t address);
  void AckBatchCommand(unsigned long command, unsigned long result, NetworkLinkPacket const& from);
  void SendBatchCommandProgress(unsigned long command, unsigned long position, unsigned long count);
  void StartBatchThread();
  void EndBatchThread();
  void DeleteBatchPacketList();
  // Queues a reply to the transmitter under the sync semaphore.
  int Transmit(NetworkLinkPacket* packet);
  void RunCommand(NetworkLinkPacket* packet, Result& r);
  void EnterTime(NetworkLinkPacket* packet, Result& r);
  void MarkLoc(Result& r);
  void EditLoc(NetworkLinkPacket* packet, Result& r);
  void RecallLoc(NetworkLinkPacket* packet, Result& r);
  // The families; each answers whether the command was one of its own.
  bool TrackCommand(NetworkLinkPacket* packet, Result& r);
  bool ProjectCommand(NetworkLinkPacket* packet, Result& r);
  bool SystemCommand(NetworkLinkPacket* packet, Result& r);
  bool RiffCommand(NetworkLinkPacket* packet, Result& r);
  bool EditCommand(NetworkLinkPacket* packet, Result& r);
  bool PlayerCommand(NetworkLinkPacket* packet, Result& r);
  bool BrowseCommand(NetworkLinkPacket* packet, Result& r);
  // Commands of those families with more steps than fit their switch.
  void NameProjectCommand(NetworkLinkPacket* packet, Result& r);
  void WriteNoteCommand(NetworkLinkPacket* packet, Result& r);
  void EditRegion(int operation, char const* name,
                  ChannelMaskTemplate<LogicalChannelMaskType>& mask, NPEData& edit,
                  SampleNumber fade, Result& r);
  void PasteClipboard(NetworkLinkPacket* packet, ChannelMaskTemplate<LogicalChannelMaskType>& mask,
                      NPEData& edit, SampleNumber fade, Result& r);
  void PlayClipCommand(NetworkLinkPacket* packet, Result& r);
  void BrowseVolumes(NetworkLinkPacket* packet, Result& r);
  void ResumeRecovery();
  void SelectVolume(NetworkLinkPacket* packet, Result& r);
  void ChangeDirectory(NetworkLinkPacket* packet, Result& r);
  void FileImport(NetworkLinkPacket* packet, Result& r);
  int PrepareVolume(char const* name, bool* locked);
  void ClimbToTop();
  void NoteDirectory();
  int CountDevices();
  CStorageDeviceData* FindDevice(int volumeID);
  void SuperviseArchiver();
  void SendVolumeList(NetworkLinkPacket const& request, Result const& r);
  // The replies of types 3, 5, 9, 10 and 11, in as many packets as needed.
  void SendProjectList(NetworkLinkPacket const& request, Result const& r);
  void SendPagedList(NetworkLinkPacket const& request, Result const& r, TextList const& list);
  // A reply packet with the common header for the request.
  NetworkLinkPacket* ReplyPacket(NetworkLinkPacket const& request, Result const& r);
  int ParseForListChunk(BFile* file, long long remaining);

  RTXQueue* commandQueue;
  RTXQueue* timerQueue;
  RTXEvent* queueWake;  // signalled after each post to either queue
  RTXSemaphore* syncSem;
  RTXSemaphore* recvSocketSem;
  RTXSemaphore* sendSocketSem;
  ErrorTimer* errors;
  RTXEvent* batchWake;
  RTXSocket* receiveSocket = nullptr;
  RTXSocket* sendSocket = nullptr;
  std::string localAddress;
  int netFlag = 0;
  std::atomic<int> socketsInitialized{0};

  std::atomic<int> linkID{1};
  std::atomic<int> status{kStatusIdle};
  std::atomic<unsigned short> uniqueTag{0};
  std::atomic<int> duplicateIDdisable{0};
  std::atomic<int> machineLinkSlave{0};
  std::atomic<int> transportBusy{0};
  std::atomic<int> idRequestState{0};

  // The grant: who holds it and when it was last heard from.
  mutable std::mutex grantLock;
  uint32_t grantHolder = 0;
  bigtime_t grantHeard = 0;

  // Batches: the gate appends only while a batch is open and no thread
  // runs; the thread only reads the list.
  mutable std::mutex batchLock;
  std::deque<std::unique_ptr<NetworkLinkPacket>> batchList;
  std::atomic<bool> batchOpen{false};
  std::atomic<bool> batchRunning{false};
  std::atomic<bool> batchStop{false};
  thread_id batchThread = -1;
  // Progress and the acknowledgement of a batch go to the master that sent it.
  uint32_t batchPeer = 0;
  unsigned short batchPeerPort = 0;

  // The sync commands' locks and the edit's.
  RTXSemaphore* syncRefSem;
  RTXSemaphore* syncOptionsSem;
  RTXSemaphore* syncOffsetSem;
  RTXSemaphore* editSem;

  // The clip player started by the peer, and the CD played in a loop.
  std::atomic<bool> clipPlaying{false};
  std::atomic<bool> cdLoop{false};

  std::vector<ProjectEntry> projectList;
  TextList notesList;
  TextList chunkList;
  TextList headerList;
  TextList fileList;
  CDList<CStorageDeviceData> devices;
  std::unique_ptr<VolumeExplorer> explorer;
  // The archiver operation the remote started.
  int lastArchiverState = -1;
  int archiverStartResult = 0;
  long archiverCommand = -1;
  uint32_t archiverPeer = 0;
  unsigned short archiverPeerPort = 0;
  bool recoverySuspended = false;
  int importFromProject = -1;
  int savedMMC = 0;
  int savedSony = 0;
  int blinkCount[2] = {0, 0};
  bool blinkFlag[2] = {false, false};
  // The chunk walk's capture of the first LIST chunk.
  std::vector<unsigned char> listBuffer;
  int32_t listLength = 0;

  NetworkLinkCounts counts;

  // The master side.
  bool MasterHears(NetworkLinkPacket& packet);
  void RegisterSlave(NetworkLinkPacket& packet);
  // A broadcast to every slave, queued under the sync semaphore.
  int Broadcast(NetworkLinkPacket* packet);
  bool MasterBroadcasts() const;
  static void TransmitIDTick();
  static void ConfirmIDTick();
  sem_id slaveConfigSem = -1;
  sem_id slaveCompleteSem = -1;
  RTXFunctionTimer* transmitIDTimer = nullptr;
  RTXFunctionTimer* confirmIDTimer = nullptr;
  std::atomic<uint32_t> slaveNetwork{0};
  // The master that made this unit request its ID.
  std::atomic<uint32_t> idPeer{0};
  std::atomic<int> soloID{1};
  std::atomic<int> soloMode{0};
  std::atomic<int> idRetries{0};
  std::atomic<uint32_t> activeSlaves{0};  // bit n: link ID n
  std::atomic<int> slaveCount{0};
  std::atomic<int> duplicateCount{0};
  std::atomic<int> polling{0};
  std::atomic<int> masterRealignFlag{0};
  std::atomic<int> realignFlag{0};
  std::atomic<int> realignBias{0};
  std::atomic<int> realignWord{0};
  std::atomic<int> localLocked{1};
  std::atomic<int> outstanding{0};
  std::atomic<int> slaveError{0};
  long long fixedCueMicros = 0;
  int maxProjectRate = 192000;
  unsigned char scanCounter = 0;
  mutable std::mutex tableLock;
  SlaveEntry table[kNumSlaves];
  unsigned short slaveTags[kNumSlaves + 1] = {};
  PhysMask fromTracks;
  PhysMask toTracks;
  char slaveTrackName[256] = {};
};

// The link's in-command scope: while raised, the master's linked operations
// send nothing (a command the master executes for the link is not sent on).
struct NetworkLinkBlock {
  static inline std::atomic<int> inCommandFlag{0};
  static bool InCommandFlag() { return inCommandFlag.load() != 0; }
};

// The network link's task; null while there is none.
extern NetworkLinkTask* theNetworkLink;
