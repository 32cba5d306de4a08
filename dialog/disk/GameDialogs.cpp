// The two games played on the meter bridge.
#include "dialog/disk/GameDialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "MorvuSwitches.h"
#include "ValueMap.h"
#include "dialog/frame/Buttons.h"
#include "dialog/frame/DialogManager.h"
#include "dialog/frame/MessageDialogs.h"
#include "rembus/Display.h"
#include "dialog/frame/Shorthands.h"

namespace {

// Runs two games on the level meters by writing raw dot masks, in which a set bit is a dark dot
// and a cleared bit a lit one. Each game takes the meters over in Initialize() and hands them back
// in Finish(); in between, Tick() moves the ball or the shape, and the button handlers change the
// same state. Paddles, ball and shapes are drawn by XOR, so a second draw at the same place
// erases, and a position may change only between an erase and a draw. TOTRIS keeps no separate
// board: the meter masks are its board.
constexpr unsigned long kFree = 0x1FFFFF;
constexpr unsigned long kField = 0xFFFFF;  // the 20 rows the games play on
constexpr int kRows = 20;

unsigned long Mask(int column) {
  TrackMeters* m = Meters();
  return m != nullptr ? m->Bitmask(column) : kFree;
}

void SetMask(int column, unsigned long mask) {
  if (TrackMeters* m = Meters()) m->Bitmask(column, mask & kFree);
}

// Raw bitmasks with every dot dark, and no ballistics to move them.
int TakeBridge(int columns) {
  int const saved = theDisplay != nullptr ? theDisplay->BitmaskFlag() : 1;
  if (theDisplay != nullptr) theDisplay->BitmaskFlag(1);
  if (TrackMeters* m = Meters()) {
    m->BallisticsFlag(0);
    for (int c = 0; c < columns; c++) m->Bitmask(c, kFree);
  }
  return saved;
}

void GiveBridgeBack(int saved) {
  if (TrackMeters* m = Meters()) m->BallisticsFlag(1);
  if (theDisplay != nullptr) theDisplay->BitmaskFlag(saved);
}

void Instructions(Dialog const* game, char const** lines) {
  if (game->Confirm("WANT INSTRUCTIONS", "FIRST? ", 0, "NO", "YES") == 1 &&
      theDialogManager != nullptr)
    theDialogManager->PushDialog(new TextDialog(lines, 0));
}

// ---- PING ----

int M_PaddleX[2] = {0, 23};
// The direction away from each player's paddle: it places a served ball one column in front and
// gives the sign of dx after a serve or a hit.
int const M_ServeOffset[2] = {1, -1};
unsigned long M_PaddleMask[14] = {0x7F};
unsigned long M_BallMask[kRows] = {1};
constexpr int kPaddleHeight = 7;
constexpr int kTopPaddle = 13;
constexpr int kTopY = kRows * 256 - 1;

char const* M_pingHelp[] = {"  !-= PING =-!",
                            "PING is a two-",
                            "player game of",
                            "table tennis.",
                            "",
                            "Left (PLAYER1):",
                            "TK 1: Paddle UP",
                            "TK 2: Paddle DN",
                            "TK 3: SPEED!",
                            "TK 4: Serve ball",
                            "",
                            "Right (PLAYER2):",
                            "TK21: Paddle UP",
                            "TK22: Paddle DN",
                            "TK23: SPEED!",
                            "TK24: Serve ball",
                            "",
                            "Points are won",
                            "only if serving.",
                            "The first player",
                            "to 11 wins.",
                            nullptr};

// ---- TOTRIS ----

struct ShapeForm {
  unsigned long columns[3];
  int width;
  int height;
};

// Indexed by shape, then by quarter turn. Width and height must agree with the masks, as
// IsFloating() and XorShape() rely on them for bounds and for the shift.
ShapeForm const M_Shapes[5][4] = {
    {{{3, 3}, 2, 2}, {{3, 3}, 2, 2}, {{3, 3}, 2, 2}, {{3, 3}, 2, 2}},
    {{{7}, 1, 3}, {{1, 1, 1}, 3, 1}, {{7}, 1, 3}, {{1, 1, 1}, 3, 1}},
    {{{4, 7}, 2, 3}, {{3, 2, 2}, 3, 2}, {{7, 1}, 2, 3}, {{1, 1, 3}, 3, 2}},
    {{{1, 3, 2}, 3, 2}, {{6, 3}, 2, 3}, {{1, 3, 2}, 3, 2}, {{6, 3}, 2, 3}},
    {{{2, 3, 2}, 3, 2}, {{7, 2}, 2, 3}, {{1, 3, 1}, 3, 2}, {{2, 7}, 2, 3}},
};

// Tick() counts this down to 0 before it steps, so a step falls on every sixth tick.
constexpr int kStepTicks = 5;
constexpr int kGameOverTicks = 500;
constexpr int kFullBonus = 1000;
constexpr int kStartRow = 10;

char const* M_totrisHelp[] = {" !-= TOTRIS =-!",
                              "TOTRIS is a one-",
                              "player game of",
                              "sideways skill.",
                              "",
                              "Controls:",
                              "REW:  Shape UP",
                              "FFWD: Shape DN",
                              "PLAY: Rotate +90",
                              "STOP: Rotate -90",
                              "REC:  Drop shape",
                              "",
                              "KP4 Arrow keys",
                              "also move shape.",
                              "",
                              "Put blocks into",
                              "vertical rows.",
                              nullptr};

// Moves every column from c down to 1 one meter along; column 0 is free.
void ShiftAll(Display* display, int c) {
  if (display == nullptr) return;
  // Runs from c downwards so that each column copies its neighbour before that neighbour is
  // overwritten; the other direction would spread column 0 over all of them.
  for (int k = c; k > 0; k--) SetMask(k, (Mask(k) & ~kFree) | (Mask(k - 1) & kFree));
  SetMask(0, kFree);
}

}  // namespace

// ---- PING --------------------------------------------------------------------------------

PongDialog::PongDialog(int popLevels)
    : TwoLineDialog(popLevels, Buttons::MENUESC_FP, Buttons::CANCEL),
      savedBitmask(theDisplay != nullptr ? theDisplay->BitmaskFlag() : 1),
      columns(MORVU_48Flag != 0 ? BaseChannelMask::kTracks : 24) {
  M_PaddleX[1] = columns - 1;
}

void PongDialog::Initialize() {
  TwoLineDialog::Initialize();
  savedBitmask = TakeBridge(columns);
  CursorOff();
  // Both tables must be filled before NewServe(), which already draws from M_PaddleMask.
  for (int p = 1; p <= kTopPaddle; p++) M_PaddleMask[p] = M_PaddleMask[0] << p;
  for (int r = 1; r < kRows; r++) M_BallMask[r] = M_BallMask[0] << r;
  NewServe();
  Instructions(this, M_pingHelp);
}

void PongDialog::Finish() {
  GiveBridgeBack(savedBitmask);
  TwoLineDialog::Finish();
}

// Draws the paddles without erasing them first, so their dots must be dark when it is called.
// Score, server and ball are left alone.
void PongDialog::NewServe() {
  for (int p = 0; p < 2; p++) {
    paddle[p] = 6;
    DrawPaddle(p);
  }
  wheel = 6;
  state = kWaiting;
}

void PongDialog::XorPaddle(int p) {
  SetMask(M_PaddleX[p], Mask(M_PaddleX[p]) ^ M_PaddleMask[paddle[p]]);
}

void PongDialog::XorBall() {
  int const column = std::clamp(x / 256, 0, columns - 1);
  int const row = std::clamp(y / 256, 0, kRows - 1);
  SetMask(column, Mask(column) ^ M_BallMask[row]);
}

void PongDialog::PaddleSet(int p, int position) {
  // Taken before the clamp, so pushing against the end still counts as movement: at position 13 a
  // step to 14 gives velocity 1 while the paddle stays put.
  velocity[p] = position - paddle[p];
  // Tick() clears the velocity after two ticks unless another move renews it, so a paddle that has
  // come to rest gives no spin.
  moveTimer[p] = 2;
  position = std::clamp(position, 0, kTopPaddle);
  if (position != paddle[p]) {
    ErasePaddle(p);
    paddle[p] = position;
    DrawPaddle(p);
  }
  if (p == 0) wheel = position;
}

void PongDialog::SpeedSet(int p, int on) {
  on = on != 0 ? 1 : 0;
  // Only a change doubles or halves the shot that is on its way.
  if (lastHitter == p && state == kInPlay && on != speed[p]) dx = on != 0 ? dx * 2 : dx / 2;
  speed[p] = on;
}

void PongDialog::Serve(int p) {
  if (state != kWaiting || p != server) return;
  x = (M_PaddleX[p] + M_ServeOffset[p]) * 256;
  // Three dots into a paddle of seven is its middle: with the paddle at 6 the ball starts at 9 *
  // 256 = 2304, row 9.
  y = (paddle[p] + 3) * 256;
  dx = M_ServeOffset[p] * 256 * (speed[p] != 0 ? 2 : 1);
  dy = velocity[p] == 0 ? 0 : velocity[p] < 0 ? -128 : 128;
  lastHitter = p;
  state = kInPlay;
  DrawBall();
}

int PongDialog::CheckForHit(int p, int column, int row) {
  if (column != M_PaddleX[p]) return 0;
  if (row < paddle[p] || row >= paddle[p] + kPaddleHeight) {
    state = kWaiting;
    // Points go to the server alone: a miss by the receiver scores, and the eleventh point ends
    // the game, while a miss by the server just passes the serve on.
    if (server != p) {
      if (++score[server] > 10) state = kGameOver;
    } else {
      server = 1 - p;
    }
    return 0;
  }
  lastHitter = p;
  dx = M_ServeOffset[p] * 256 * (speed[p] != 0 ? 2 : 1);
  if (velocity[p] > 0) dy += 128;
  if (velocity[p] < 0) dy -= 128;
  return 1;
}

int PongDialog::ButtonPress(unsigned code) {
  for (int p = 0; p < 2; p++) {
    unsigned const first = p == 0 ? 1 : 21;
    int const step = 1 << speed[p];
    if (code == first) {
      PaddleSet(p, paddle[p] + step);
      RepeatKey(p, code);
    } else if (code == first + 1) {
      PaddleSet(p, paddle[p] - step);
      RepeatKey(p, code);
    } else if (code == first + 2) {
      SpeedSet(p, 1);
    } else if (code == first + 3) {
      Serve(p);
    }
  }
  return Dialog::ButtonPress(code);
}

int PongDialog::ButtonRelease(unsigned code) {
  for (int p = 0; p < 2; p++) {
    // Stops the repeat only for the key that is repeating; releasing an older key while a newer
    // one is held leaves the paddle moving.
    if (repeat[p] == code) repeat[p] = 0;
    if (code == (p == 0 ? 3u : 23u)) SpeedSet(p, 0);
  }
  return Continue();
}

int PongDialog::Wheel(int movement, unsigned) {
  PaddleSet(0, std::clamp(wheel + movement, 0, kTopPaddle));
  return Continue();
}

int PongDialog::Strip(unsigned, unsigned position) {
  PaddleSet(1, paddle[1] + Map::Strip(static_cast<int>(position), -6, 6));
  return Continue();
}

int PongDialog::Tick() {
  if (--blinkCounter <= 0) {
    blinkPhase ^= 1;
    blinkCounter = 6;
  }
  for (int p = 0; p < 2; p++)
    if (repeat[p] != 0) ButtonPress(repeat[p]);
  if (state == kInPlay) {
    // Erased while x and y still hold the drawn position. The redraw further down is left out when
    // a miss has ended the rally.
    EraseBall();
    int nx = x + dx;
    int ny = y + dy;
    int row = 0;
    if (ny < 0 || ny > kTopY) {
      row = ny < 0 ? 0 : kRows - 1;
      dy = -dy;
      ny = y;
    } else {
      row = ny / 256;
    }
    // A fast ball covers two columns a tick; the clamp puts one that would run off the meters on
    // the paddle's column, so it is still tested there.
    int const column = std::clamp(nx / 256, 0, columns - 1);
    // On a hit the ball keeps its old column for this tick, so it is not drawn over the paddle.
    for (int p = 0; p < 2; p++)
      if (CheckForHit(p, column, row) != 0) nx = x;
    x = std::clamp(nx, 0, columns * 256 - 1);
    y = ny;
    if (state == kInPlay) DrawBall();
  }
  Centre(0, "PLAYER1  PLAYER2");
  char line[40];
  std::snprintf(line, sizeof line, "%02d            %02d", score[0] % 100, score[1] % 100);
  WriteAt(0, 1, line);
  if (blinkPhase != 0 && state == kWaiting) WriteAt(server == 0 ? 3 : 6, 1, "SERVING");
  // The server is the winner here, because the winning point does not pass the serve on.
  if (blinkPhase != 0 && state == kGameOver) WriteAt(server == 0 ? 3 : 7, 1, "WINNER");
  for (int p = 0; p < 2; p++)
    if (moveTimer[p] > 0 && --moveTimer[p] == 0) velocity[p] = 0;
  return Dialog::Tick();
}

// ---- TOTRIS ------------------------------------------------------------------------------

TetrisDialog::TetrisDialog(int popLevels)
    : TwoLineDialog(popLevels, Buttons::MENUESC_FP, Buttons::CANCEL),
      savedBitmask(theDisplay != nullptr ? theDisplay->BitmaskFlag() : 1),
      columns(MORVU_48Flag != 0 ? BaseChannelMask::kTracks : 24) {}

void TetrisDialog::Initialize() {
  TwoLineDialog::Initialize();
  savedBitmask = TakeBridge(columns);
  CursorOff();
  Instructions(this, M_totrisHelp);
}

void TetrisDialog::Finish() {
  GiveBridgeBack(savedBitmask);
  TwoLineDialog::Finish();
}

int TetrisDialog::Width() const { return shape < 5 ? M_Shapes[shape][rotation & 3].width : 0; }

// Tells whether the shape fits with its first column at c and its highest row at r. Its own dots
// must be erased from the meters first, or it collides with itself.
bool TetrisDialog::IsFloating(int c, int r, unsigned char s, unsigned char rot) const {
  if (s >= 5) return false;
  ShapeForm const& f = M_Shapes[s][rot & 3];
  // The lower bound on r also keeps the shift below from going negative: a shape of height 3 needs
  // r to be at least 2.
  if (r < f.height - 1 || r >= kRows || c < 0 || c + f.width > columns) return false;
  for (int i = 0; i < f.width; i++) {
    unsigned long const bits = (f.columns[i] << (r - f.height + 1)) & kFree;
    if ((bits & ~Mask(c + i)) != 0) return false;
  }
  return true;
}

void TetrisDialog::XorShape() {
  if (shape >= 5) return;
  ShapeForm const& f = M_Shapes[shape][rotation & 3];
  for (int i = 0; i < f.width; i++) {
    int const c = column + i;
    if (c < 0 || c >= columns) continue;
    SetMask(c, Mask(c) ^ (f.columns[i] << (row - f.height + 1)));
  }
}

// The dots stay lit on the meters and so become background, which is why the shape must be drawn
// when this is called.
void TetrisDialog::AddBackground() {
  score += bonus;
  shape = kNoShape;
}

void TetrisDialog::ConsumeBackground() {
  for (int c = 0; c < columns; c++) {
    if ((Mask(c) & kField) != 0) continue;
    // The column that moves into c has already been tested, so c need not be looked at again.
    ShiftAll(theDisplay, c);
    // Full columns nearer the start are worth more: with 24 columns, column 23 gives 100 and
    // column 20 gives 400.
    score += static_cast<long>(columns - c) * 100;
  }
}

void TetrisDialog::TryMove(int c, int r, unsigned char rot) {
  EraseShape();
  if (IsFloating(c, r, shape, rot)) {
    column = c;
    row = r;
    rotation = rot;
  }
  DrawShape();
}

void TetrisDialog::Step() {
  if (shape == kNoShape) {
    ConsumeBackground();
    bonus = kFullBonus;
    column = 0;
    row = kStartRow;
    bool placed = false;
    for (int tries = 0; tries < 20 && !placed; tries++) {
      shape = static_cast<unsigned char>(std::rand() % 5);
      rotation = static_cast<unsigned char>(std::rand() % 4);
      placed = IsFloating(column, row, shape, rotation);
    }
    if (placed) {
      DrawShape();
    } else {
      gameOver = true;
      // Replaces the step delay Tick() has just set, so the message stands for 500 ticks before
      // the dialog completes.
      divider = kGameOverTicks;
      // The loop left its last failed pick in shape; without this the buttons would still move it.
      shape = kNoShape;
    }
  } else {
    EraseShape();
    if (IsFloating(column + 1, row, shape, rotation)) {
      column++;
      if (bonus > 0) bonus -= 10;
      DrawShape();
    } else {
      DrawShape();
      AddBackground();
    }
  }
  Centre(0, gameOver ? "GAME OVER!" : "TOTRIS!");
  char line[40];
  std::snprintf(line, sizeof line, "SCORE: %08ld", score);
  Centre(1, line);
}

int TetrisDialog::Tick() {
  if (divider > 0) {
    divider--;
    return Dialog::Tick();
  }
  divider = kStepTicks;
  if (gameOver) return Complete();
  Step();
  return Dialog::Tick();
}

int TetrisDialog::ButtonPress(unsigned code) {
  if (shape != kNoShape) {
    switch (code) {
      case Buttons::PLAY:
      case Buttons::PLAY_FP:
      case Buttons::LEFT:
        TryMove(column, row, static_cast<unsigned char>((rotation + 1) & 3));
        break;
      case Buttons::STOP:
      case Buttons::STOP_FP:
        // Adding 3 and keeping two bits is one turn back: 0 becomes 3.
        TryMove(column, row, static_cast<unsigned char>((rotation + 3) & 3));
        break;
      case Buttons::REWIND:
      case Buttons::REWIND_FP:
      case Buttons::DOWN: TryMove(column, row - 1, rotation); break;
      case Buttons::FASTFWD:
      case Buttons::FASTFWD_FP:
      case Buttons::UP: TryMove(column, row + 1, rotation); break;
      case Buttons::RECORD:
      case Buttons::RECORD_FP:
      case Buttons::RIGHT:
        // The shape is out of the masks while the loop looks for the last column that fits.
        // Columns jumped this way cost no bonus, so an early drop scores more.
        EraseShape();
        while (IsFloating(column + 1, row, shape, rotation)) column++;
        DrawShape();
        AddBackground();
        break;
      default: break;
    }
  }
  return Dialog::ButtonPress(code);
}

// ---- the empty shell ------------------------------------------------------------------------

BlasterDialog::BlasterDialog(int popLevels)
    : TwoLineDialog(popLevels, Buttons::MENUESC_FP, Buttons::CANCEL) {}
