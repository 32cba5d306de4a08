// The two games played on the meter bridge, each meter a column of 20 dots
// drawn as raw bitmasks: PING for two players, TOTRIS for one; and an empty
// game shell nothing reaches.
#pragma once

#include "dialog/frame/Dialog.h"

// Holds the state of two meter games run as dialogs. Tick() advances it and the input methods
// change it between ticks, while the plain getters just read it. Drawing and erasing are one and
// the same XOR, so the two names record the intent and the calls must come in pairs. The display
// flag found at the start is kept in savedBitmask and put back by Finish().
class PongDialog : public TwoLineDialog {
 public:
  enum State { kWaiting = 0, kInPlay = 1, kGameOver = 2 };

  explicit PongDialog(int popLevels);
  ~PongDialog() override = default;
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  int ButtonRelease(unsigned code) override;
  int Wheel(int movement, unsigned counter) override;
  int Strip(unsigned event, unsigned position) override;
  int Tick() override;

  void NewServe();
  void Serve(int player);
  void RepeatKey(int player, unsigned key) { repeat[player] = key; }
  void PaddleSet(int player, int position);
  void SpeedSet(int player, int on);
  int CheckForHit(int player, int column, int row);

  int GameState() const { return state; }
  int Server() const { return server; }
  int Score(int player) const { return score[player]; }
  int Paddle(int player) const { return paddle[player]; }
  int BallX() const { return x; }
  int BallY() const { return y; }
  int BallDX() const { return dx; }
  int PaddleColumn(int player) const { return player == 0 ? 0 : columns - 1; }

 private:
  void XorPaddle(int player);
  void XorBall();
  void DrawBall() { XorBall(); }
  void EraseBall() { XorBall(); }
  void DrawPaddle(int player) { XorPaddle(player); }
  void ErasePaddle(int player) { XorPaddle(player); }

  int savedBitmask;
  int wheel = 0;
  int state = kWaiting;
  int blinkCounter = 0;
  int blinkPhase = 0;
  int server = 0;
  int lastHitter = 0;
  // Position and speed of the ball in 1/256 of a dot, so dx = 256 is one column per tick.
  int x = 0, y = 0, dx = 0, dy = 0;
  int columns;
  int score[2] = {};
  int speed[2] = {};
  // Size and direction of the last paddle move, cleared by Tick() once moveTimer runs out.
  int velocity[2] = {};
  int moveTimer[2] = {};
  int paddle[2] = {};
  // Button code being repeated for each player, 0 for none.
  unsigned repeat[2] = {};
};

class TetrisDialog : public TwoLineDialog {
 public:
  // Lies outside the five shapes and marks the time between a landing and the next shape.
  static constexpr unsigned char kNoShape = 255;

  explicit TetrisDialog(int popLevels);
  ~TetrisDialog() override = default;
  void Initialize() override;
  void Finish() override;
  int ButtonPress(unsigned code) override;
  int Tick() override;

  bool IsFloating(int column, int row, unsigned char shape, unsigned char rotation) const;
  void AddBackground();
  void ConsumeBackground();

  long Score() const { return score; }
  int Bonus() const { return bonus; }
  int Column() const { return column; }
  int Row() const { return row; }
  unsigned char Shape() const { return shape; }
  unsigned char Rotation() const { return rotation; }
  bool GameOver() const { return gameOver; }
  int Width() const;

 private:
  void XorShape();
  void DrawShape() { XorShape(); }
  void EraseShape() { XorShape(); }
  // Erases the shape, keeps the move when the shape fits there, draws it.
  void TryMove(int column, int row, unsigned char rotation);
  void Step();

  int savedBitmask;
  // Ticks left before the next step, or before the dialog completes once the game is over.
  int divider = 0;
  long score = 0;
  int bonus = 0;
  int column = 0;
  // The highest row the shape covers; its height extends from here towards row 0.
  int row = 0;
  unsigned char shape = kNoShape;
  unsigned char rotation = 0;
  int columns;
  bool gameOver = false;
};

class BlasterDialog : public TwoLineDialog {
 public:
  explicit BlasterDialog(int popLevels);
};
