// The controller over the engine of a machine with one or two DSP cards: the
// start-up's rate change gives the unit the tracks of its cards to show, the
// count the machine link hands its slaves as their first track.
#include <gtest/gtest.h>

#include <utility>

#include "Drivers/sync/Synchronize.h"
#include "control/inc/ContCommand.h"
#include "tests/support/ControllerChaseMachine.h"
#include "model/Song.h"

namespace {

class OwnTracksOnMachine : public chasetest::ControllerChaseTest,
                           public testing::WithParamInterface<std::pair<int, int>> {
 protected:
  void SetUp() override {
    cards = GetParam().first;
    ASSERT_NO_FATAL_FAILURE(StartController());
  }
  void TearDown() override {
    PrintLogOnFailure({"MoreLists"});
    StopController();
    StopMachine();
  }
};

TEST_P(OwnTracksOnMachine, TheStartUpShowsTheTracksOfTheCards) {
  int const tracks = GetParam().second;
  EXPECT_EQ(engine->NumTracks(), tracks);
  EXPECT_EQ(engine->IsMultiProcessor(), tracks > 24);
  // The rate is already in force: only the forced change sets the counts.
  ASSERT_EQ(static_cast<long>(theSynchronizer->GetSongSampleRate()),
            controller->Song()->SampleRate());
  ContFunctionCommand load("LoadStartupRecords", [this] {
    controller->LoadStartupRecords();
    return 0;
  });
  controller->SendCommand(&load, 0);
  EXPECT_EQ(controller->NumPhysicalTracks(), tracks);
  EXPECT_EQ(controller->NumViewableTracks(), tracks);
  EXPECT_EQ(QD6::TrackCount(controller->LocalValidTracks()), tracks);
}

INSTANTIATE_TEST_SUITE_P(Cards, OwnTracksOnMachine,
                         testing::Values(std::pair{1, 24}, std::pair{2, 48}), [](auto const& info) {
                           return std::to_string(info.param.first) + "Cards";
                         });

}  // namespace
