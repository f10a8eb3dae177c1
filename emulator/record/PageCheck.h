// A job's pages against golden pages: one line a page, diff pictures beside the pages, and
// the goldens written anew when asked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "emulator/render/Receipt.h"

namespace vq371::emu {

struct GoldenPages {
    // A folder whose PNG files, in name order, are the pages; or one PNG file for a one-page
    // job.
    std::filesystem::path expect;
    std::size_t tolerance = 0; // differing dots a page may have and still match
    bool update = false;       // write the job's pages as the goldens instead
};

struct PageCheck {
    bool matched = true;
    std::vector<std::string> lines;
};

// pageFiles are the names the pages were written under in outDir, where a page that differs
// gets its diff picture, named like the page with ".diff.png".
PageCheck checkPages(const std::vector<Page>& pages, const std::vector<std::string>& pageFiles,
                     const std::filesystem::path& outDir, const GoldenPages& golden);

} // namespace vq371::emu
