// PING and TOTRIS on the meter bridge, played with the keys: the dots read
// back from the display model's raw meter masks (a clear bit is lit).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MorvuSwitches.h"
#include "dialog/disk/GameDialogs.h"
#include "dialog/frame/Buttons.h"
#include "dialog/disk/tests/MeterBridgeFixture.h"

namespace meter_games_test {

using namespace dialogtest;

namespace {

using disktest::kDark;

class MeterGames : public disktest::MeterBridgeTest {
 protected:
  // Opened from a key on the dialog task, as a menu opens it (its question
  // runs a nested loop there); it asks about its instructions first: NO.
  template <typename D>
  D* Start() {
    D* game = nullptr;
    menu = Open("menu");
    menu->steps[Buttons::ENTER] = [&game](Probe*, unsigned) {
      game = new D(0);
      theDialogManager->PushDialog(game);
      return 0;
    };
    Key(Buttons::ENTER);
    EXPECT_EQ(Row0(), "WANT INSTRUCTION");  // 17 characters on 16 columns
    Key(Buttons::ENTER);
    EXPECT_EQ(manager->CurDialog(), game);
    return game;
  }
  unsigned long Lit(int meter) { return ~display->Meters()->Bitmask(meter) & kDark; }

  Probe* menu = nullptr;
};

}  // namespace

TEST_F(MeterGames, PingServesReturnsAndScoresOnlyForTheServer) {
  auto* game = Start<PongDialog>();
  EXPECT_EQ(display->BitmaskFlag(), 1);
  EXPECT_EQ(display->Meters()->BallisticsFlag(), 0);
  // Both paddles seven dots tall from row 6.
  EXPECT_EQ(Lit(0), 0x7Ful << 6);
  EXPECT_EQ(Lit(23), 0x7Ful << 6);
  DialogTicks(1);
  EXPECT_EQ(Row0(), "PLAYER1  PLAYER2");
  // Player 2 is not serving: nothing happens.
  Key(24);
  EXPECT_EQ(game->GameState(), PongDialog::kWaiting);
  // TRACK 1 moves player 1's paddle up, TRACK 2 down.
  Key(1);
  EXPECT_EQ(game->Paddle(0), 7);
  Key(2);
  EXPECT_EQ(game->Paddle(0), 6);
  // Serve from a paddle at rest: the ball starts beside its middle and
  // flies one meter a tick straight on; player 2's paddle is where it
  // flies, so it comes back.
  DialogTicks(3);
  Key(4);
  ASSERT_EQ(game->GameState(), PongDialog::kInPlay);
  EXPECT_EQ(Lit(1), 1ul << 9);
  DialogTicks(1);
  EXPECT_EQ(Lit(2), 1ul << 9);
  for (int i = 0; i < 40 && game->BallDX() > 0; i++) DialogTicks(1);
  EXPECT_LT(game->BallDX(), 0);  // player 2 returned it
  // Player 1 moves away and misses its own serve: no point, the serve passes.
  for (int i = 0; i < 7; i++) Key(2);
  for (int i = 0; i < 40 && game->GameState() == PongDialog::kInPlay; i++) DialogTicks(1);
  EXPECT_EQ(game->GameState(), PongDialog::kWaiting);
  EXPECT_EQ(game->Score(0), 0);
  EXPECT_EQ(game->Score(1), 0);
  EXPECT_EQ(game->Server(), 1);
  // Player 2 serves and player 1 misses again: player 2 scores; at the
  // eleventh point the game is over and WINNER blinks on the right.
  for (int point = 1; point <= 11; point++) {
    Key(24);
    ASSERT_EQ(game->GameState(), PongDialog::kInPlay) << point;
    for (int i = 0; i < 40 && game->GameState() == PongDialog::kInPlay; i++) DialogTicks(1);
    EXPECT_EQ(game->Score(1), point);
  }
  EXPECT_EQ(game->GameState(), PongDialog::kGameOver);
  bool winner = false;
  for (int i = 0; i < 14; i++) {
    DialogTicks(1);
    winner |= Row1() == "00     WINNER 11";
  }
  EXPECT_TRUE(winner);
  Key(Buttons::CANCEL);
  EXPECT_EQ(manager->CurDialog(), menu);
  EXPECT_EQ(display->Meters()->BallisticsFlag(), 1);
}

TEST_F(MeterGames, TotrisDropsShapesAndClearsFullMeters) {
  std::srand(7);
  auto* game = Start<TetrisDialog>();
  for (int t = 0; t < 24; t++) EXPECT_EQ(Lit(t), 0ul);
  DialogTicks(6);  // the first step makes a shape at meter 1, row 10
  ASSERT_NE(game->Shape(), TetrisDialog::kNoShape);
  EXPECT_EQ(game->Column(), 0);
  EXPECT_EQ(Row0(), "    TOTRIS!     ");
  // Dropped at once it lands with its last column on the last meter and
  // the whole bonus.
  int const width = game->Width();
  Key(Buttons::RECORD);
  EXPECT_EQ(game->Shape(), TetrisDialog::kNoShape);
  EXPECT_EQ(game->Column(), 24 - width);
  EXPECT_EQ(game->Score(), 1000);
  EXPECT_NE(Lit(23), 0ul);
  EXPECT_EQ(Lit(24 - width - 1), 0ul);

  // Meter 5 full: the next shape clears it, the meters before it move one
  // along and meter 1 is free.
  display->Meters()->Bitmask(4, kDark & ~0xFFFFFul);
  display->Meters()->Bitmask(0, kDark & ~0x3ul);
  for (int i = 0; i < 7 && game->Shape() == TetrisDialog::kNoShape; i++) DialogTicks(1);
  EXPECT_EQ(game->Score(), 1000 + 2000);
  EXPECT_EQ(Lit(1) & 0x3ul, 0x3ul);
  EXPECT_EQ(Lit(4), 0ul);
  EXPECT_EQ(Row1(), "SCORE: 00003000 ");
}

TEST_F(MeterGames, TotrisRefusesMovesThatDoNotFitAndEndsWhenFull) {
  std::srand(11);
  auto* game = Start<TetrisDialog>();
  DialogTicks(6);
  ASSERT_NE(game->Shape(), TetrisDialog::kNoShape);
  // Up until the 20 rows end: the last move is refused.
  for (int i = 0; i < 15; i++) Key(Buttons::FASTFWD_FP);
  EXPECT_EQ(game->Row(), 19);
  for (int i = 0; i < 25; i++) Key(Buttons::REWIND_FP);
  EXPECT_TRUE(game->IsFloating(game->Column(), game->Row(), game->Shape(), game->Rotation()) ==
              false);  // the shape is drawn where it stands
  int const lowest = game->Row();
  EXPECT_LE(lowest, 2);
  Key(Buttons::REWIND_FP);
  EXPECT_EQ(game->Row(), lowest);
  Key(Buttons::CANCEL);

  // The start rows taken (not full meters, which would be cleared): no
  // shape fits, the game is over and closes by itself 500 ticks later.
  game = Start<TetrisDialog>();
  for (int t = 0; t < 3; t++) display->Meters()->Bitmask(t, kDark & ~(0x7ul << 8));
  DialogTicks(6);
  EXPECT_TRUE(game->GameOver());
  EXPECT_EQ(Row0(), "   GAME OVER!   ");
  DialogTicks(495);
  EXPECT_EQ(manager->CurDialog(), game);
  DialogTicks(10);
  EXPECT_EQ(manager->CurDialog(), menu);
}

}  // namespace meter_games_test
