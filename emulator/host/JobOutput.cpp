// A job's transcript, bytes, pages and record, written in that order, then announced.
#include "emulator/host/JobOutput.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>

#include "emulator/render/JobRenderer.h"
#include "emulator/render/Png.h"
#include "printer/Error.h"

namespace vq371::emu {
namespace {

void report(const std::exception& error) {
    std::cerr << "vq371-emulator: " << error.what() << std::endl;
}

// Writes a file whole, or reports why it could not.
bool writeFile(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (out)
        return true;
    report(Error(ErrorKind::Io, "cannot write " + path.string(), std::strerror(errno)));
    return false;
}

std::int64_t nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::size_t lastJobNumber(const std::filesystem::path& dir) {
    std::size_t last = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("job-", 0) != 0)
            continue;
        std::size_t number = 0;
        const char* digits = name.data() + 4;
        const auto [end, ec] = std::from_chars(digits, name.data() + name.size(), number);
        if (ec == std::errc() && end - digits >= 4)
            last = std::max(last, number);
    }
    return last;
}

std::string jobFileStem(std::size_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "job-%04zu", number);
    return name;
}

JobOutput::JobOutput(OutputSettings settings)
    : settings_(std::move(settings)),
      count_(settings_.dir.empty() ? 0 : lastJobNumber(settings_.dir)) {}

void JobOutput::write(const std::string& port, const std::string& portKind, const JobRecord& job,
                      TranscribedJob transcribed, const RenderedJob& printed, Json items,
                      std::size_t droppedItems, const ForwardedJob* forwarded,
                      const std::string& forwardTarget) {
    std::vector<Note>& notes = transcribed.notes;
    notes.insert(notes.end(), job.notes.begin(), job.notes.end());
    notes.insert(notes.end(), printed.notes.begin(), printed.notes.end());
    if (forwarded)
        notes.insert(notes.end(), forwarded->notes.begin(), forwarded->notes.end());
    std::lock_guard lock(mutex_);
    ++count_;
    const std::filesystem::path& dir = settings_.dir;
    std::string text = "== job " + std::to_string(count_) + " on " + port + ": " +
                       std::to_string(job.received) + " bytes, " + std::to_string(job.unknown) +
                       " unknown ==\n";
    for (const std::string& line : forwarded
                                       ? forwardedTranscript(transcribed.lines, notes, *forwarded)
                                       : withNotes(transcribed.lines, notes))
        text += line + "\n";
    std::vector<std::string> pageFiles;
    for (std::size_t i = 0; i < printed.pages.size() && !dir.empty(); ++i)
        pageFiles.push_back(pageFileName(count_, i + 1));
    if (!printed.pages.empty()) {
        text += "-- printed " + std::to_string(printed.pages.size()) +
                (printed.pages.size() == 1 ? " page" : " pages");
        for (std::size_t i = 0; i < pageFiles.size(); ++i)
            text += (i ? " " : ": ") + pageFiles[i];
        text += "\n";
    }
    Json record = jobJson({count_, portKind, settings_.paperDots, settings_.fonts, pageFiles,
                           job.received, job.unknown, droppedItems},
                          std::move(items), printed, notes);
    if (forwarded)
        record["forward"] = forwardedJson(forwardTarget, *forwarded);
    bool written = false;
    // Files first: whoever reads the output finds them written.
    if (!dir.empty()) {
        const std::string name = jobFileStem(count_);
        written =
            writeFile(dir / (name + ".txt"), text) && writeFile(dir / (name + ".bin"), job.bytes);
        for (std::size_t i = 0; i < printed.pages.size() && written; ++i) {
            try {
                writePng(dir / pageFiles[i], printed.pages[i].image);
            } catch (const std::exception& e) {
                report(e);
                written = false;
            }
        }
        if (written && settings_.json)
            written = writeFile(dir / (name + ".json"), formatJobJson(record));
        if (written && settings_.golden)
            check(printed, pageFiles);
        failed_ = failed_ || !written;
    }
    if (settings_.strict)
        for (const std::string& line : strictFindings(record)) {
            std::cerr << "vq371-emulator: strict: job " << count_ << ": " << line << "\n";
            strictFailed_ = true;
        }
    std::cerr << std::flush;
    std::cout << text << std::flush;
    if (settings_.written)
        settings_.written({count_, port, portKind, job.received, job.unknown,
                           written ? pageFiles.size() : 0, written && settings_.json, nowMs()});
}

bool JobOutput::failed() const {
    std::lock_guard lock(mutex_);
    return failed_;
}

int JobOutput::checkStatus() const {
    std::lock_guard lock(mutex_);
    return strictFailed_ ? 2 : mismatched_ ? 1 : 0;
}

void JobOutput::check(const RenderedJob& printed, const std::vector<std::string>& pageFiles) {
    try {
        const PageCheck result =
            checkPages(printed.pages, pageFiles, settings_.dir, *settings_.golden);
        for (const std::string& line : result.lines)
            (result.matched ? std::cout : std::cerr) << "expect: " << line << "\n";
        mismatched_ = mismatched_ || !result.matched;
    } catch (const std::exception& e) {
        std::cerr << "expect: " << e.what() << "\n";
        mismatched_ = true;
    }
}

} // namespace vq371::emu
