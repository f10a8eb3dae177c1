// Golden pages found by name order, compared dot by dot, reported a line a page.
#include "emulator/record/PageCheck.h"

#include <algorithm>
#include <cstdio>

#include "emulator/render/Golden.h"
#include "emulator/render/Png.h"

namespace vq371::emu {

namespace {

namespace fs = std::filesystem;

bool isPng(const fs::path& path) {
    return path.extension() == ".png" && path.stem().extension() != ".diff";
}

// The goldens in order; for a folder, its PNG files by name.
std::vector<fs::path> goldenFiles(const fs::path& expect, bool folder) {
    if (!folder)
        return {expect};
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(expect, error))
        if (entry.is_regular_file() && isPng(entry.path()))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

std::string diffName(const std::string& pageFile) {
    return fs::path(pageFile).stem().string() + ".diff.png";
}

} // namespace

PageCheck checkPages(const std::vector<Page>& pages, const std::vector<std::string>& pageFiles,
                     const fs::path& outDir, const GoldenPages& golden) {
    PageCheck check;
    const bool folder = golden.expect.extension() != ".png";
    std::vector<fs::path> files = goldenFiles(golden.expect, folder);
    const auto fail = [&check](std::string line) {
        check.matched = false;
        check.lines.push_back(std::move(line));
    };
    if (!folder && pages.size() > 1)
        fail(golden.expect.string() + ": a single golden for a job of " +
             std::to_string(pages.size()) + " pages: give a folder");
    if (golden.update) {
        if (folder)
            fs::create_directories(golden.expect);
        for (std::size_t i = 0; i < pages.size() && (folder || i == 0); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "page-%02zu.png", i + 1);
            const fs::path target = i < files.size() ? files[i] : golden.expect / name;
            writePng(target, pages[i].image);
            check.lines.push_back(pageFiles[i] + ": written as golden " + target.string());
        }
        return check;
    }
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i >= files.size() || !fs::exists(files[i])) {
            fail(pageFiles[i] + ": no golden page " +
                 (folder ? "number " + std::to_string(i + 1) + " in " : std::string()) +
                 golden.expect.string() + ": run with --update-expected to write it");
            continue;
        }
        const PageDifference d = comparePages(pages[i].image, readPng(files[i]));
        if (d.differing <= golden.tolerance) {
            check.lines.push_back(
                pageFiles[i] + ": matches " + files[i].string() +
                (d.differing ? " (" + std::to_string(d.differing) + " dots within the tolerance)"
                             : ""));
            continue;
        }
        const fs::path diff = outDir / diffName(pageFiles[i]);
        writeColourPng(diff, d.picture);
        fail(pageFiles[i] + ": " + std::to_string(d.differing) + " dots differ from " +
             files[i].string() + " in x " + std::to_string(d.left) + "-" + std::to_string(d.right) +
             ", y " + std::to_string(d.top) + "-" + std::to_string(d.bottom) + "; diff " +
             diff.string());
    }
    for (std::size_t i = pages.size(); i < files.size(); ++i)
        fail(files[i].string() + ": the job printed no page " + std::to_string(i + 1));
    return check;
}

} // namespace vq371::emu
