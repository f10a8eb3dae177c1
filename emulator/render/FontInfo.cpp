// FreeType reads the faces' names and the revision their 'head' table carries.
#include "emulator/render/FontInfo.h"
#include "emulator/render/FreeTypeHandles.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vq371::emu {

std::vector<FontFace> describeFonts(const std::filesystem::path& fontDir) {
    FT_Library raw = nullptr;
    if (FT_Init_FreeType(&raw) != 0)
        throw std::runtime_error("FreeType cannot start");
    const freetype::Library lib(raw);
    std::vector<std::filesystem::path> files;
    for (const char* name : kFontFiles)
        files.push_back(fontDir / name);
    for (const char* name : kFallbackFiles)
        files.push_back(fontDir / name);
    for (const char* thai : kThaiFonts)
        if (std::filesystem::exists(thai))
            files.emplace_back(thai);
    // The CJK face Glyphs takes: the first one installed.
    for (const char* cjk : kCjkFonts)
        if (std::filesystem::exists(cjk)) {
            files.emplace_back(cjk);
            break;
        }
    std::vector<FontFace> faces;
    for (const std::filesystem::path& file : files) {
        FT_Face opened = nullptr;
        if (FT_New_Face(raw, file.c_str(), 0, &opened) != 0)
            throw std::runtime_error("cannot load the font " + file.string());
        const freetype::Face face(opened);
        FontFace described{file.filename().string(), opened->family_name ? opened->family_name : "",
                           opened->style_name ? opened->style_name : "", ""};
        if (const auto* head =
                static_cast<const TT_Header*>(FT_Get_Sfnt_Table(opened, FT_SFNT_HEAD))) {
            // A 16.16 fixed-point number, written as fonts write their version: three decimals.
            char revision[32];
            std::snprintf(revision, sizeof revision, "%.3f",
                          static_cast<double>(head->Font_Revision) / 65536.0);
            described.revision = revision;
        }
        faces.push_back(std::move(described));
    }
    return faces;
}

} // namespace vq371::emu
