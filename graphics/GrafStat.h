// The status items of the full-screen display: a lamp box, a text field, a
// number, a timecode, a date, a three-zone bar, a track number, a route
// label and a plain progress bar. Each knows its place, draws itself
// through the direct-screen layer and redraws only when its value changes.
// Only the rendering thread draws.
#pragma once

#include <string>

#include "SampleNumber.h"
#include "graphics/GrafRect.h"

// Fonts of the items, as the direct-screen layer's glyph strips.
enum StatusFont { kStatusFontNormal = 0, kStatusFontBold = 1, kStatusFontSmall = 2 };

class StatusItem {
 public:
  StatusItem(Rect* region, int column, int row, int width);
  virtual ~StatusItem() = default;
  StatusItem(StatusItem const&) = delete;
  StatusItem& operator=(StatusItem const&) = delete;
  // The item's rectangle including its labels.
  virtual void GetRect(Rect* r) const = 0;
  virtual void Draw(bool full, bool compact) const = 0;

  int X() const { return x; }
  int Y() const { return y; }
  void X(int v) { x = v; }
  void Y(int v) { y = v; }
  int W() const { return w; }
  void W(int v) { w = v; }
  void LeftFlag(int v) { leftFlag = v; }
  int Fgd() const { return fgd; }
  void Fgd(int v) { fgd = v; }
  void Label2(char const* text) { label2 = text; }

 protected:
  // Where the labels go about the body rectangle.
  int LeftLabelX(Rect const& body, char const* label) const;
  int RightLabelX(Rect const& body) const;
  char const* LeftLabel() const { return leftFlag == 0 ? label1 : label2; }
  char const* RightLabel() const { return leftFlag == 0 ? label2 : label1; }
  void GrowByLabels(Rect* r) const;
  void EndDraw(int back) const;
  // An item drawn in `ink` with its labels, the first on its left, `last`
  // pixels past the body.
  void Labelled(int ink, int last, char const* l1, char const* l2);

  Rect* region;
  int x = 0, y = 0, w = 0;
  int leftFlag = 0;
  int fgd = 4;
  int xOffset = 0;
  char const* label1 = nullptr;
  char const* label2 = nullptr;
  int font = kStatusFontNormal;
};

class StatusBox : public StatusItem {
 public:
  StatusBox(Rect* region, int column, int row, int last, char const* label1, char const* label2);
  void GetRect(Rect* r) const override;
  void Draw(bool full, bool compact) const override;
  void OnFlag(int on);
  int OnFlag() const { return on; }

 private:
  int on = 0;
};

class StatusField : public StatusItem {
 public:
  StatusField(Rect* region, int column, int row, int width, int last, char const* label1,
              char const* label2, int copyText);
  void GetRect(Rect* r) const override;
  void Draw(bool full, bool compact) const override;
  // Shows the text when it differs, drawn when draw is set.
  virtual void Text(char const* text, int draw, bool flag);
  char const* Text() const { return text; }

 protected:
  char const* text = "";
  char textCopy[36] = {};
  int copyText = 0;
};

class StatusText : public StatusField {
 public:
  StatusText(Rect* region, int column, int row, int width, int last, char const* label1,
             char const* label2);

 protected:
  void SetBuffer(char const* value);
  std::string textBuffer;
};

class StatusNumber : public StatusText {
 public:
  using StatusText::StatusText;
  void Value(int v);
  int Value() const { return value; }
  void Decimal(int d) { decimals = d; }
  int Decimal() const { return decimals; }

 protected:
  int value = -1;
  int decimals = 0;
};

class StatusSMPTE : public StatusText {
 public:
  StatusSMPTE(Rect* region, int column, int row, int width, int last, char const* label1,
              char const* label2, int counterStyle);
  void CurSample(SampleNumber p) { CurSample(p, sign); }
  void CurSample(SampleNumber p, int s);
  void Text(char const* message);
  using StatusText::Text;
  void Redraw();

 private:
  SampleNumber position{4294967295LL};
  int sign = -1;
  int counterStyle = 0;
  char message[22] = {};
  int messageFlag = 0;
};

class StatusDate : public StatusText {
 public:
  using StatusText::StatusText;
  void DateTime(unsigned long dosTime);

 private:
  unsigned long dosTime = 0;
};

class StatusTrack : public StatusNumber {
 public:
  StatusTrack(Rect* region, int column, int row, int last, char const* label1, char const* label2);
  void Value(int track);
};

class StatusRoute : public StatusField {
 public:
  StatusRoute(Rect* region, int x, int y, int width);
  void Text(char const* text, int draw, bool force) override;
  using StatusField::Text;
};

class StatusTach : public StatusItem {
 public:
  StatusTach(Rect* region, int column, int row, int last, char const* label1, char const* label2);
  void GetRect(Rect* r) const override;
  void Draw(bool full, bool compact) const override;
  void Percent(int p);
  int Percent() const { return percent; }
  void Width(int v);

 private:
  int percent = 0;
  int level1 = 0;
  int level2 = 0;
};

class StatusProgress {
 public:
  StatusProgress(int x, int y, int w, int h);
  void Draw(bool restore) const;
  void GetRect(Rect*) const {}
  void Percent(int p);
  int Percent() const { return percent; }
  int colour = 188;

 private:
  Rect rect;
  int percent = 0;
};
