// Text through FreeType. Glyphs are rendered one bit a pixel (no
// anti-aliasing), so a render holds only the colours it was given and two
// renders of the same state are equal pixel for pixel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform::gui {

class Canvas;

class Font {
 public:
  // The installed font file of that name (under the system's font folders),
  // "" when there is none.
  static std::string Find(char const* fileName);
  // The LCD copy's bold monospaced font.
  static constexpr char const* kLcdFont = "DejaVuSansMono-Bold.ttf";
  // The views' font.
  static constexpr char const* kPlainFont = "DejaVuSans.ttf";

  // Loads the file at a pixel size; IsValid() is false when it cannot be.
  Font(std::string const& path, int pixelSize);
  ~Font();
  Font(Font const&) = delete;
  Font& operator=(Font const&) = delete;
  bool IsValid() const { return face != nullptr; }
  int Size() const { return size; }
  // Pixels from the baseline up / down, and between two baselines.
  int Ascent() const;
  int Descent() const;
  int LineHeight() const;

  // See Canvas::DrawString. Bytes are Latin-1; 0x7F is a full block.
  int Draw(Canvas& canvas, int x, int y, char const* text, int length, uint32_t pixel) const;

 private:
  struct Face;
  Face* face = nullptr;
  int size = 0;
};

}  // namespace platform::gui
