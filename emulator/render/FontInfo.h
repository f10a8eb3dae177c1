// The font the glyphs are drawn from, named for the job record: a changed font shows there.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/render/Glyphs.h"

namespace vq371::emu {

struct FontFace {
    std::string file;     // the file's name, without its folder
    std::string family;   // "DejaVu Sans Mono"
    std::string style;    // "Book", "Bold"
    std::string revision; // the 'head' table's font revision, "2.037"
};

// The faces Glyphs draws from: the monospaced and the fallback faces of fontDir, and the CJK
// face where one is installed. Throws std::runtime_error when one cannot be read.
std::vector<FontFace> describeFonts(const std::filesystem::path& fontDir = kFontDir);

} // namespace vq371::emu
