// Text through FreeType.
#include "platform/gui/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <filesystem>
#include <system_error>

#include "platform/gui/Pixmap.h"

namespace platform::gui {

// Loads a font file through FreeType and draws its glyphs as one-bit pixels onto a Canvas. The
// constructor opens library and face together and stores them only when every step worked, so a
// null face marks an unusable font. The metrics and Draw then give 0, and Draw plots nothing. Each
// font has its own FreeType library, released after its face.
struct Font::Face {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

// A missing root sets ec and its loop never starts, so the search moves on to the next. A
// directory with the wanted name is passed over and the walk goes on.
std::string Font::Find(char const* fileName) {
  namespace fs = std::filesystem;
  for (char const* root : {"/usr/share/fonts", "/usr/local/share/fonts"}) {
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path().filename() == fileName && it->is_regular_file(ec)) return it->path().string();
    }
  }
  return {};
}

Font::Font(std::string const& path, int pixelSize) : size(pixelSize) {
  auto* f = new Face;
  if (FT_Init_FreeType(&f->library) != 0) {
    delete f;
    return;
  }
  if (path.empty() || FT_New_Face(f->library, path.c_str(), 0, &f->face) != 0 ||
      FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
    // The face is non-null here when it opened but refused the pixel size.
    if (f->face != nullptr) FT_Done_Face(f->face);
    FT_Done_FreeType(f->library);
    delete f;
    return;
  }
  face = f;
}

Font::~Font() {
  if (face == nullptr) return;
  FT_Done_Face(face->face);
  FT_Done_FreeType(face->library);
  delete face;
}

int Font::Ascent() const {
  return face != nullptr ? static_cast<int>(face->face->size->metrics.ascender >> 6) : 0;
}
int Font::Descent() const {
  // FreeType counts 64ths of a pixel, negative below the baseline. The shift rounds down before
  // the sign flips, so -300 becomes -5 and the result is 5.
  return face != nullptr ? static_cast<int>(-(face->face->size->metrics.descender >> 6)) : 0;
}
int Font::LineHeight() const {
  return face != nullptr ? static_cast<int>(face->face->size->metrics.height >> 6) : 0;
}

int Font::Draw(Canvas& canvas, int x, int y, char const* text, int length, uint32_t pixel) const {
  if (face == nullptr || text == nullptr) return 0;
  int const start = x;
  FT_Face const f = face->face;
  for (int i = 0; i < length && text[i] != '\0'; i++) {
    unsigned char const byte = static_cast<unsigned char>(text[i]);
    // DEL has no glyph; character LCDs show it as their full block.
    FT_ULong const c = byte == 0x7F ? 0x2588 : byte;
    if (FT_Load_Char(f, c, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
      continue;
    FT_GlyphSlot const g = f->glyph;
    FT_Bitmap const& b = g->bitmap;
    if (b.pixel_mode == FT_PIXEL_MODE_MONO) {
      for (unsigned row = 0; row < b.rows; row++) {
        unsigned char const* bits = b.buffer + static_cast<long>(row) * b.pitch;
        for (unsigned col = 0; col < b.width; col++) {
          // The leftmost pixel is the highest bit of its byte: column 10 is tested in byte 1 with
          // mask 0x20.
          if (bits[col >> 3] & (0x80 >> (col & 7)))
            canvas.Plot(x + g->bitmap_left + static_cast<int>(col),
                        y - g->bitmap_top + static_cast<int>(row), pixel);
        }
      }
    }
    x += static_cast<int>(g->advance.x >> 6);
  }
  return x - start;
}

}  // namespace platform::gui
