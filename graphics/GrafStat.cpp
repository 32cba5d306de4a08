// The status items of the full-screen display: a lamp box, a text field, a number, a timecode.
#include "graphics/GrafStat.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "RTXSemaphore.h"
#include "RTXTime.h"
#include "control/inc/Controller.h"
#include "graphics/DirectScreen.h"
#include "iface/Grafix.h"
#include "model/SampleCounter.h"

namespace {

constexpr int kGridX = 8;
constexpr int kGridY = 15;

int FontRows(int font) { return font == kStatusFontSmall ? 8 : 11; }

int Measure(int font, char const* text) {
  if (theScreen == nullptr || text == nullptr) return 0;
  int const saved = theScreen->CurFont();
  theScreen->SetFont(font);
  int const w = theScreen->TextWidth(text);
  theScreen->SetFont(saved);
  return w;
}

}  // namespace

StatusItem::StatusItem(Rect* r, int column, int row, int width) : region(r), w(width) {
  if (r == nullptr) return;
  if (column < 0) column += r->Width() / kGridX + 1;
  if (row < 0) row += r->Height() / kGridY + 1;
  x = column * kGridX + r->x0 + 10;
  y = row * kGridY + r->y0 + 5;
}

int StatusItem::LeftLabelX(Rect const& body, char const* label) const {
  return body.x0 - Measure(font, label) - 4;
}

int StatusItem::RightLabelX(Rect const& body) const { return body.x0 + body.Width() + 5; }

void StatusItem::GrowByLabels(Rect* r) const {
  if (LeftLabel() != nullptr) r->x0 = static_cast<int16_t>(r->x0 - Measure(font, LeftLabel()) - 4);
  if (RightLabel() != nullptr)
    r->x1 = static_cast<int16_t>(r->x1 + Measure(font, RightLabel()) + 5);
}

void StatusItem::EndDraw(int back) const {
  if (theScreen == nullptr) return;
  theScreen->PenColor(0);
  theScreen->BackColor(back);
  theScreen->SetFont(kStatusFontNormal);
}

void StatusItem::Labelled(int ink, int last, char const* l1, char const* l2) {
  leftFlag = 1;
  fgd = ink;
  xOffset = last;
  label1 = l1;
  label2 = l2;
}

// ---- box ----

StatusBox::StatusBox(Rect* r, int column, int row, int last, char const* l1, char const* l2)
    : StatusItem(r, column, row, 8) {
  Labelled(105, last, l1, l2);
}

void StatusBox::GetRect(Rect* r) const {
  r->XYWH(x, y, w, w);
  GrowByLabels(r);
}

void StatusBox::Draw(bool, bool) const {
  DirectScreen* s = theScreen;
  if (s == nullptr) return;
  Rect outer;
  outer.XYXY(x + xOffset + 1, y + 1, x + xOffset + w, y + w);
  Rect inner(x + xOffset + 1, y + 1, w - 2, w - 2);
  s->DirectRectFill(static_cast<unsigned long>(s->lineOrigin), &inner,
                    static_cast<unsigned>(on != 0 ? fgd : 255));
  s->SetFont(font);
  s->PenColor(255);
  s->BackColor(47);
  if (LeftLabel() != nullptr)
    s->GFXPrintf(LeftLabelX(outer, LeftLabel()), outer.y0, "%s", LeftLabel());
  if (RightLabel() != nullptr) s->GFXPrintf(RightLabelX(outer), outer.y0, "%s", RightLabel());
  EndDraw(255);
}

void StatusBox::OnFlag(int v) {
  if (v == on) return;
  on = v;
  Draw(true, false);
}

// ---- text fields ----

StatusField::StatusField(Rect* r, int column, int row, int width, int last, char const* l1,
                         char const* l2, int copy)
    : StatusItem(r, column, row, width), copyText(copy) {
  xOffset = last;
  label1 = l1;
  label2 = l2;
}

void StatusField::GetRect(Rect* r) const {
  r->XYWH(x - 2, y - 2, w + 4, 15);
  GrowByLabels(r);
}

void StatusField::Draw(bool, bool compact) const {
  DirectScreen* s = theScreen;
  if (s == nullptr) return;
  Rect body(x + xOffset - 3, y - 3, w + 2, compact ? 12 : 14);
  body.Inset(2, 2);
  s->EraseRect(&body, 255);
  s->SetFont(font);
  s->ClipRect(&body);
  s->PenColor(fgd);
  s->BackColor(255);
  if (fgd == 39) {
    s->DirectRectFill(0, &body, 4);
    s->DSync();
    s->MoveTo(body.x0 + 1, body.y0 + (compact ? 2 : 3));
    s->DrawTransparentStatusString(text, false, false);
  } else {
    s->MoveTo(body.x0 + 1, body.y0 + (compact ? 0 : 1));
    s->DrawString(text, 1, fgd, 0, compact);
  }
  s->ResetClipRect();
  s->PenColor(254);
  s->BackColor(47);
  if (label1 != nullptr) {
    int const lx = leftFlag == 0 ? LeftLabelX(body, label1) : RightLabelX(body);
    s->GFXPrintf(lx, body.y0, "%s", label1);
  }
  if (label2 != nullptr) {
    int const lx = leftFlag == 0 ? RightLabelX(body) : LeftLabelX(body, label2);
    s->MoveTo(lx, body.y0 + 3);
    s->DrawTransparentStatusString(label2, false, false);
  }
  EndDraw(255);
}

void StatusField::Text(char const* value, int draw, bool flag) {
  if (value == nullptr) value = "";
  if (std::strcmp(value, text) == 0) return;
  if (copyText != 0) {
    std::snprintf(textCopy, sizeof textCopy, "%s", value);
    text = textCopy;
  } else {
    text = value;
  }
  if (draw != 0) Draw(flag, false);
}

StatusText::StatusText(Rect* r, int column, int row, int width, int last, char const* l1,
                       char const* l2)
    : StatusField(r, column, row, width, last, l1, l2, 0),
      textBuffer(static_cast<size_t>(std::max(width, 0)) + 1, '\0') {
  text = textBuffer.c_str();
}

void StatusText::SetBuffer(char const* value) {
  size_t const room = textBuffer.size() - 1;
  std::fill(textBuffer.begin(), textBuffer.end(), '\0');
  std::memcpy(textBuffer.data(), value, std::min(room, std::strlen(value)));
  text = textBuffer.c_str();
}

void StatusNumber::Value(int v) {
  if (v == value) return;
  value = v;
  char out[40];
  int const d = std::clamp(decimals, 0, 4);
  if (d > 0) {
    int p = 1;
    for (int i = 0; i < d; ++i) p *= 10;
    long long const a = std::llabs(static_cast<long long>(v));
    std::snprintf(out, sizeof out, "%s%lld.%0*lld", v < 0 ? "-" : "", a / p, d, a % p);
  } else {
    std::snprintf(out, sizeof out, "%d", v);
  }
  SetBuffer(out);
  Draw(true, false);
}

StatusTrack::StatusTrack(Rect* r, int column, int row, int last, char const* l1, char const* l2)
    : StatusNumber(r, column, row, 2, last, l1, l2) {}

void StatusTrack::Value(int track) {
  int const n = track + 1;
  if (n == value) return;
  if (n > 0) {
    StatusNumber::Value(n);
    return;
  }
  value = n;
  SetBuffer("  ");
  Draw(true, false);
}

// ---- timecode ----

StatusSMPTE::StatusSMPTE(Rect* r, int column, int row, int width, int last, char const* l1,
                         char const* l2, int style)
    : StatusText(r, column, row, width, last, l1, l2), counterStyle(style) {}

void StatusSMPTE::CurSample(SampleNumber p, int s) {
  if (p.Sample() == position.Sample() && s == sign && messageFlag == 0) return;
  messageFlag = 0;
  position = p;
  sign = s;
  Redraw();
}

void StatusSMPTE::Text(char const* m) {
  if (m == nullptr) m = "";
  if (messageFlag != 0 && std::strcmp(m, message) == 0) return;
  messageFlag = 1;
  if (std::strlen(m) > 21)
    std::snprintf(message, sizeof message, "%s", "--------------------");
  else
    std::snprintf(message, sizeof message, "%s", m);
  Redraw();
}

void StatusSMPTE::Redraw() {
  char const* prefix = sign == 1 ? "-" : sign == 0 ? "+" : "";
  bool const zero = position.Sample() == 0;
  SampleNumber const at = zero ? SampleNumber(0) : position.Unbias();
  RTXSemaphore* song = theGrafix != nullptr ? theGrafix->SongSem() : nullptr;
  if (song != nullptr && song->Wait(-1) != 0) {
    theGrafix->BlockedUpdateMask(theGrafix->BlockedUpdateMask() | 0x1);
    return;
  }
  char counter[SampleCounter::kTextSize] = {};
  SampleCounter* c = theController != nullptr ? theController->Counter() : nullptr;
  if (c != nullptr)
    c->Format(counter, at, 1, counterStyle);
  else
    std::snprintf(counter, sizeof counter, "%s", "00:00:00:00");
  if (song != nullptr) song->Signal();
  if (zero)
    std::snprintf(counter, sizeof counter, "%s",
                  counter[2] == ';' ? " - ; - ; - ; - " : " - : - : - : - ");
  char shown[SampleCounter::kTextSize + 4];
  if (messageFlag != 0)
    std::snprintf(shown, sizeof shown, "%s", message);
  else
    std::snprintf(shown, sizeof shown, "%s%s", prefix, counter);
  SetBuffer(shown);
  Draw(true, false);
}

void StatusDate::DateTime(unsigned long t) {
  t &= ~0x1FUL;
  if (t == dosTime) return;
  dosTime = t;
  tm when{};
  RTXTime::DOS2Time(t, &when);
  char out[64] = {};
  std::strftime(out, sizeof out, "%Y%b%d %I:%M%p", &when);
  SetBuffer(out);
  Draw(true, false);
}

// ---- route ----

StatusRoute::StatusRoute(Rect* r, int px, int py, int width)
    : StatusField(r, 0, 0, width, 0, nullptr, nullptr, 0) {
  font = kStatusFontSmall;
  x = (r != nullptr ? r->x0 : 0) + px;
  y = (r != nullptr ? r->y0 : 0) + py;
}

void StatusRoute::Text(char const* value, int draw, bool force) {
  if (value == nullptr) value = "";
  if (std::strcmp(value, text) != 0) {
    std::snprintf(textCopy, sizeof textCopy, "%s", value);
    text = textCopy;
    if (draw != 0) Draw(true, true);
  } else if (force) {
    Draw(true, true);
  }
}

// ---- bars ----

StatusTach::StatusTach(Rect* r, int column, int row, int last, char const* l1, char const* l2)
    : StatusItem(r, column, row, 80) {
  Labelled(39, last, l1, l2);
  Width(80);
}

void StatusTach::Width(int v) {
  w = v;
  level1 = w / 2;
  level2 = w * 75 / 100;
}

void StatusTach::GetRect(Rect* r) const {
  r->XYWH(x, y - 1, w + 1, FontRows(font) + 1);
  GrowByLabels(r);
}

void StatusTach::Percent(int p) {
  p = std::clamp(p, 0, 100);
  if (p == percent) return;
  percent = p;
  Draw(true, false);
}

void StatusTach::Draw(bool, bool) const {
  DirectScreen* s = theScreen;
  if (s == nullptr) return;
  int const rows = FontRows(font);
  Rect body;
  body.XYXY(x + xOffset + 1, y, x + w - 3, y + rows - 1);
  int const L = std::clamp(w * percent / 100, 0, w);
  auto fill = [&](int from, int to, int colour) {
    Rect r;
    r.XYXY(body.x0 + from, body.y0, body.x0 + to, body.y1);
    s->DrawRect(r.x0, r.y0, r.x1, r.y1, colour);
  };
  if (L <= level1) {
    fill(0, L, 105);
  } else {
    fill(0, level1, 105);
    if (L <= level2) {
      fill(level1, L, 4);
    } else {
      fill(level1, level2, 4);
      fill(level2, L, 219);
    }
  }
  if (L < w) fill(L, w, 255);
  s->SetFont(font);
  s->PenColor(254);
  s->BackColor(47);
  if (LeftLabel() != nullptr) {
    s->ResetClipRect();
    s->MoveTo(LeftLabelX(body, LeftLabel()), body.y0 + 1);
    s->DrawTransparentStatusString(LeftLabel(), false, false);
  }
  if (RightLabel() != nullptr) {
    s->ResetClipRect();
    int const lx = RightLabelX(body);
    Rect behind(lx, body.y0, Measure(font, RightLabel()) + 4, rows + 1);
    s->UpdateMainScreen(&behind);
    s->MoveTo(lx, body.y0 + 1);
    s->DrawTransparentStatusString(RightLabel(), false, false);
  }
  s->ResetClipRect();
  EndDraw(254);
}

StatusProgress::StatusProgress(int px, int py, int pw, int ph) {
  rect.XYXY(px, py, px + pw, py + ph);
}

void StatusProgress::Draw(bool restore) const {
  DirectScreen* s = theScreen;
  if (s == nullptr) return;
  if (restore) s->UpdateMainScreen(&rect);
  int const w = std::clamp(rect.Width() * percent / 100, 0, rect.Width());
  Rect bar(rect.x0, rect.y0, w, rect.Height());
  if (w > 0) s->DirectRectFill(0, &bar, static_cast<unsigned>(colour));
  s->PenColor(0);
  s->BackColor(254);
}

void StatusProgress::Percent(int p) {
  p = std::clamp(p, 0, 100);
  if (p == percent) return;
  percent = p;
  Draw(true);
}
