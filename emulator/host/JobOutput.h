// Where each job of a printer goes: its transcript to standard output, its files to the
// printer's folder, and a summary to whoever follows the printer's jobs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "emulator/device/Session.h"
#include "emulator/forward/ForwardLog.h"
#include "emulator/record/JobJson.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/record/PageCheck.h"
#include "emulator/render/FontInfo.h"
#include "emulator/render/Receipt.h"

namespace vq371::emu {

// A job written out, as the printer's list of jobs shows it.
struct JobSummary {
    std::size_t number = 0; // job-NNNN
    std::string port;       // "tcp 127.0.0.1:9100"
    std::string kind;       // "tcp", "pty", "http", "file"
    std::size_t bytes = 0;
    std::size_t unknown = 0;
    std::size_t pages = 0;    // job-NNNN-01.png ...
    bool record = false;      // job-NNNN.json was written
    std::int64_t endedMs = 0; // Unix time in milliseconds
};

// What becomes of each job besides its transcript on stdout.
struct OutputSettings {
    std::filesystem::path dir; // none when empty
    bool json = true;
    int paperDots = kPaper80Dots;
    std::vector<FontFace> fonts;
    std::optional<GoldenPages> golden;
    bool strict = false;
    // Called after each job, its files written, on the thread of the port it came from.
    std::function<void(const JobSummary&)> written;
};

// The highest job number among the files of an output directory (job-NNNN...); 0 when none.
std::size_t lastJobNumber(const std::filesystem::path& dir);

// "job-0007"
std::string jobFileStem(std::size_t number);

// Jobs of every port go to stdout and the output directory, numbered in the order they end,
// after the jobs the directory already holds: runs into one directory keep each other's files.
class JobOutput {
public:
    explicit JobOutput(OutputSettings settings);

    // forwarded: what passed to and from the printer behind, when there is one.
    void write(const std::string& port, const std::string& portKind, const JobRecord& job,
               TranscribedJob transcribed, const RenderedJob& printed, Json items,
               std::size_t droppedItems, const ForwardedJob* forwarded = nullptr,
               const std::string& forwardTarget = {});

    bool failed() const;
    // 2 when --strict found something, 1 when a page missed its golden, 0 otherwise.
    int checkStatus() const;

private:
    void check(const RenderedJob& printed, const std::vector<std::string>& pageFiles);

    mutable std::mutex mutex_;
    OutputSettings settings_;
    std::size_t count_ = 0;
    bool failed_ = false;
    bool mismatched_ = false;
    bool strictFailed_ = false;
};

} // namespace vq371::emu
