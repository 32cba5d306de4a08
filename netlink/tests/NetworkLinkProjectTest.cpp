// The project and notes commands: the project list page by page, naming and
// the refusals for projects that do not exist, and the notes read and
// written.
#include <gtest/gtest.h>

#include <cstring>

#include "model/Prefs.h"
#include "model/Project.h"
#include "model/Song.h"
#include "model/System.h"
#include "netlink/tests/MncpCommands.h"
#include "netlink/tests/NetworkLinkFixture.h"

namespace netlinktest {
namespace {

// Drives the project and notes commands through a granted link and checks each result twice: in
// the reply, and in the controller's own project table, preferences and song. The fixture fills or
// empties project slots directly, so a test can set up the exact list it needs before asking for
// it over the link. Replies that span several packets are read in turn and gathered, keeping each
// packet's header numbers for comparison. Most cases are built around the current project, which
// refused commands must leave as it was.
class NetworkLinkProjectTest : public GrantedLinkTest {
 protected:
  ProjectArray* Projects() { return controller->System()->Projects(); }
  // Sets a time that is nonzero for any slot number used here; together with the name this makes
  // the slot count as an existing project.
  void Define(int number, char const* name) {
    Project* p = Projects()->GetProject(number);
    p->Time(1000 + static_cast<unsigned long>(number));
    p->Name(name);
  }
  // Clears both time and name, the reverse of Define, so that commands treat the slot as empty.
  void Forget(int number) {
    Project* p = Projects()->GetProject(number);
    p->Time(0);
    p->Name("");
  }
  // The project list reply: each packet's (entries, total, number, count,
  // data size) and every entry's "number:name".
  struct Listing {
    std::vector<std::string> packets;
    std::vector<std::string> entries;
  };
  // Sends one list command and walks all its packets in order. The header fields must be read in
  // exactly this sequence, since the reader moves forward with every read.
  Listing List() {
    Listing out;
    for (Reader r : Answers(kGetProjects)) {
      EXPECT_EQ(type, 3);
      unsigned long const bytes = r.U(4);
      EXPECT_EQ(r.U(4), 0u) << "return code";
      EXPECT_EQ(r.U(4), 21u) << "the entry size announced";
      unsigned long const entries = r.U(4), total = r.U(4), number = r.U(4), count = r.U(4);
      out.packets.push_back(std::to_string(entries) + "/" + std::to_string(total) + " " +
                            std::to_string(number) + "/" + std::to_string(count) + " " +
                            std::to_string(bytes));
      for (unsigned long i = 0; i < entries; ++i) {
        unsigned long const n = r.U(4);
        // Names have a fixed width of 16 and are padded with spaces: "FIVE" arrives with 12 of
        // them, and a name of 16 characters fills the field with no terminator.
        Bytes const name = r.Take(16);
        out.entries.push_back(std::to_string(n) + ":" + std::string(name.begin(), name.end()));
      }
    }
    return out;
  }
};

TEST_F(NetworkLinkProjectTest, TheProjectListComesInPagesOf67) {
  // Empties every slot first, because the totals below count all projects in the table. Even an
  // empty list is answered, with one packet numbered 1 of 1.
  for (int n = 1; n <= 999; ++n) Forget(n);
  Listing none = List();
  EXPECT_EQ(none.packets, std::vector<std::string>({"0/0 1/1 0"}));

  Define(5, "FIVE");
  Define(700, "A NAME OF 16 CHR");
  Listing two = List();
  EXPECT_EQ(two.entries, std::vector<std::string>({"5:FIVE            ", "700:A NAME OF 16 CHR"}));

  // Projects 5 and 700 would otherwise upset the counts and the numbering from 1 upward.
  for (int n = 1; n <= 999; ++n) Forget(n);
  // A page holds 67 entries of 21 bytes, 1407 in all. A page that has another after it announces
  // 16 more, 1423, while the last one announces just its entries: with 68 projects the second page
  // holds one entry and says 21.
  struct Case {
    int projects;
    std::vector<std::string> packets;
  } const cases[] = {
      {67, {"67/67 1/1 1407"}},
      {68, {"67/68 1/2 1423", "1/68 2/2 21"}},
      {134, {"67/134 1/2 1423", "67/134 2/2 1407"}},
  };
  // Carries over between the cases, so each adds only the missing projects: 67, then 1, then 66.
  // The slots stay contiguous and the last entry's number equals the total.
  int defined = 0;
  for (Case const& c : cases) {
    while (defined < c.projects) {
      ++defined;
      Define(defined, "P");
    }
    Listing l = List();
    EXPECT_EQ(l.packets, c.packets) << c.projects;
    ASSERT_EQ(l.entries.size(), static_cast<size_t>(c.projects));
    EXPECT_EQ(l.entries.back(), std::to_string(c.projects) + ":P               ");
  }
  EXPECT_EQ(link->ProjectList().size(), 134u) << "kept until the next list";
}

TEST_F(NetworkLinkProjectTest, NamingAndTheRefusalsForProjectsThatDoNotExist) {
  int const current = controller->Prefs()->CurProject();
  Define(current, "OLD");
  EXPECT_EQ(Command(kNameProject, Join({U32(static_cast<unsigned long>(current)), Counted("NEW")})),
            0);
  EXPECT_STREQ(Projects()->GetProject(current)->Name(), "NEW");
  EXPECT_EQ(Command(kGotoProject, U32(static_cast<unsigned long>(current))), 0)
      << "the current project: nothing to do";
  EXPECT_EQ(controller->Prefs()->CurProject(), current);

  // Slot 12 serves as the empty one in the table below, which works only while it is not the
  // current project.
  Forget(12);
  // Code 4 means the payload ends before a needed field, 46 a number out of range or an empty
  // slot, 45 a name length outside 1 to 16, and 89 a note line that does not exist. The bare {0}
  // is a length of zero with no text behind it.
  Refusal const cases[] = {
      {"GOTO_PROJECT without a number", kGotoProject, {}, 4},
      {"GOTO_PROJECT 0", kGotoProject, U32(0), 46},
      {"GOTO_PROJECT 1000", kGotoProject, U32(1000), 46},
      {"GOTO_PROJECT of an empty slot", kGotoProject, U32(12), 46},
      {"DELETE_PROJECT without a number", kDeleteProject, {}, 4},
      {"DELETE_PROJECT 0", kDeleteProject, U32(0), 46},
      {"DELETE_PROJECT 1000", kDeleteProject, U32(1000), 46},
      {"DELETE_PROJECT of an empty slot", kDeleteProject, U32(12), 46},
      {"NAME_PROJECT without a number", kNameProject, {}, 4},
      {"NAME_PROJECT 1000", kNameProject, Join({U32(1000), Counted("X")}), 46},
      {"NAME_PROJECT of an empty slot", kNameProject, Join({U32(12), Counted("X")}), 46},
      {"NAME_PROJECT without a name", kNameProject, U32(static_cast<unsigned long>(current)), 4},
      {"NAME_PROJECT of length 0", kNameProject,
       Join({U32(static_cast<unsigned long>(current)), {0}}), 45},
      {"NAME_PROJECT of length 17", kNameProject,
       Join({U32(static_cast<unsigned long>(current)), Counted("ABCDEFGHIJKLMNOPQ")}), 45},
      {"READ_NOTES while stopped: fine", kReadNotes, {}, 0},
      {"WRITE_NOTE without payload", kWriteNote, {}, 4},
      {"WRITE_NOTE without a line", kWriteNote, U32(static_cast<unsigned long>(current)), 4},
      {"WRITE_NOTE line 99", kWriteNote,
       Join({U32(static_cast<unsigned long>(current)), U32(99), Counted("X")}), 89},
      {"WRITE_NOTE without a length", kWriteNote,
       Join({U32(static_cast<unsigned long>(current)), U32(0)}), 4},
  };
  // Checks the state after every case, so a command that changed something before refusing is
  // caught under its own label.
  for (Refusal const& c : cases) {
    EXPECT_EQ(Command(c.command, c.payload), c.code) << c.what;
    EXPECT_STREQ(Projects()->GetProject(current)->Name(), "NEW") << c.what;
    EXPECT_EQ(controller->Prefs()->CurProject(), current) << c.what;
    EXPECT_STREQ(controller->Song()->ProjNotes(0), "") << c.what;
  }

  // While the transport rolls: naming and notes refused before the payload.
  ASSERT_EQ(controller->Play(1, 0xFFFFFFFF), 0);
  // The same empty payload answered 4 while stopped; getting 16 here shows that the transport is
  // checked first.
  EXPECT_EQ(Command(kNameProject), 16);
  EXPECT_EQ(Command(kReadNotes, U32(static_cast<unsigned long>(current))), 91);
  EXPECT_EQ(
      Command(kWriteNote, Join({U32(static_cast<unsigned long>(current)), U32(0), Counted("X")})),
      91);
  ASSERT_EQ(controller->Stop(), 0);
  EXPECT_STREQ(Projects()->GetProject(current)->Name(), "NEW");
}

TEST_F(NetworkLinkProjectTest, NotesAreWrittenLineByLineAndReadBackAfterTheHeader) {
  unsigned long const current = static_cast<unsigned long>(controller->Prefs()->CurProject());
  EXPECT_EQ(Command(kWriteNote, Join({U32(current), U32(0), Counted("FIRST LINE")})), 0);
  // Line numbers count from 0, so 7 is the eighth line.
  EXPECT_EQ(Command(kWriteNote, Join({U32(current), U32(7), Counted("EIGHTH")})), 0);
  EXPECT_STREQ(controller->Song()->ProjNotes(0), "FIRST LINE");
  EXPECT_STREQ(controller->Song()->ProjNotes(7), "EIGHTH");

  std::vector<Reader> answers = Answers(kReadNotes, U32(current));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(type, 9);
  Page page = ReadPage(answers[0]);
  EXPECT_EQ(page.code, 0u);
  EXPECT_EQ(page.context, current);
  EXPECT_EQ(page.number, 1u);
  EXPECT_EQ(page.count, 1u);
  ASSERT_GE(page.texts.size(), 3u);
  // The header lines first, then the note lines that are not empty.
  char area[2048] = {};
  // The number of header lines is taken from the controller rather than fixed here, and serves as
  // the index of the first note line in the reply.
  int const header = controller->GetProjNotesHeader(static_cast<int>(current), controller->Song(),
                                                    area, sizeof area);
  ASSERT_EQ(page.texts.size(), static_cast<size_t>(header) + 2);
  EXPECT_EQ(page.texts[0], std::string(area));
  EXPECT_EQ(page.texts[static_cast<size_t>(header)], "FIRST LINE");
  EXPECT_EQ(page.texts.back(), "EIGHTH");
  unsigned long bytes = 0;
  for (size_t i = 0; i < page.texts.size(); ++i) {
    EXPECT_EQ(page.kinds[i], 1u);
    // Each entry takes 8 bytes besides its text, so "FIRST LINE" counts 18 and "EIGHTH" 14 towards
    // the announced size.
    bytes += page.texts[i].size() + 8;
  }
  EXPECT_EQ(page.bytes, bytes);

  // A length of 0 erases the line.
  EXPECT_EQ(Command(kWriteNote, Join({U32(current), U32(7), {0}})), 0);
  EXPECT_STREQ(controller->Song()->ProjNotes(7), "");
  answers = Answers(kReadNotes, U32(current));
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(ReadPage(answers[0]).texts.size(), static_cast<size_t>(header) + 1);
}

// Many long note lines need more than one packet: each entry whole in one,
// every packet announcing the same count.
TEST_F(NetworkLinkProjectTest, LongNotesArePagedWithoutSplittingALine) {
  unsigned long const current = static_cast<unsigned long>(controller->Prefs()->CurProject());
  // With its 8 bytes of overhead each line takes 263, so at most five fit within the 1427 checked
  // below (1315, while six would need 1578). Twenty lines cannot fit in one packet.
  std::string const line(255, 'n');
  for (unsigned long i = 0; i < 20; ++i)
    ASSERT_EQ(Command(kWriteNote, Join({U32(current), U32(i), Counted(line)})), 0);
  std::vector<Reader> answers = Answers(kReadNotes, U32(current));
  ASSERT_GE(answers.size(), 2u);
  size_t lines = 0;
  for (size_t n = 0; n < answers.size(); ++n) {
    Page p = ReadPage(answers[n]);
    EXPECT_EQ(p.number, n + 1);
    EXPECT_EQ(p.count, answers.size());
    EXPECT_LE(p.bytes, 1427u);
    // Only a complete line compares equal. A line cut at a packet border would match in neither
    // half and leave the total below 20.
    for (std::string const& t : p.texts) lines += t == line ? 1 : 0;
  }
  EXPECT_EQ(lines, 20u);
}

// Nothing the network sends deletes outside the current project: another
// project is refused as if it did not exist, and erasing every disk is not
// done at all; both leave every project as it was.
TEST_F(NetworkLinkProjectTest, DeletesReachOnlyTheCurrentProject) {
  int const current = controller->Prefs()->CurProject();
  Define(current, "MINE");
  // The neighbour has to exist, since an empty slot also answers 46; the logged line then confirms
  // which refusal was given.
  Define(current + 1, "OTHER");
  EXPECT_EQ(Command(kDeleteProject, U32(static_cast<unsigned long>(current + 1))), 46);
  EXPECT_EQ(Lines("MNC COMMAND ERROR: Cannot delete project " + std::to_string(current + 1) +
                  ", only the current project " + std::to_string(current) +
                  " may be deleted over the network (DELETE_PROJECT)"),
            1);
  EXPECT_EQ(Command(kEraseAllDisks), 13);
  EXPECT_EQ(
      Lines("MNC COMMAND ERROR: Erasing all disks is refused over the network (ERASE_ALL_DISKS)"),
      1);
  EXPECT_STREQ(Projects()->GetProject(current)->Name(), "MINE");
  EXPECT_STREQ(Projects()->GetProject(current + 1)->Name(), "OTHER");
  EXPECT_TRUE(Projects()->GetProject(current + 1)->IsDefined());
  EXPECT_EQ(controller->Prefs()->CurProject(), current);
}

}  // namespace
}  // namespace netlinktest
