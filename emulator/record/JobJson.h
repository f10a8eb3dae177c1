// The job record for programs (job-NNNN.json): what was printed where, in print order, with the
// pages, notes and a summary. docs/job-record.schema.json describes it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "emulator/protocol/Event.h"
#include "emulator/protocol/Style.h"
#include "emulator/render/FontInfo.h"
#include "emulator/render/Layout.h"
#include "emulator/render/Receipt.h"

namespace vq371::emu {

// Keys in the order they were set, so the file reads in a fixed order.
using Json = nlohmann::ordered_json;

} // namespace vq371::emu

namespace vq371::emu {

inline constexpr int kJobRecordVersion = 2;

// Collects a job's items as the session's sink (feeds, drawer pulses, status answers, unknown
// bytes) and as the receipt's layout listener (text runs, symbols, images, cuts). Up to
// kMaxItems are kept; the rest are counted.
class JobJsonRecorder : public EventSink, public LayoutListener {
public:
    static constexpr std::size_t kMaxItems = 10000; // a few kilobytes each in memory
    static constexpr std::size_t kMaxUnknownBytesShown = 64;

    void onEvent(const Event& event) override;
    void text(const LaidText& run) override;
    void symbol(const LaidSymbol& symbol) override;
    void image(const LaidImage& image) override;
    void cut(Cut kind, std::size_t offset) override;

    // The job's items, in print order; the next job starts empty.
    Json endJob();
    // Items past kMaxItems in the job handed over last.
    std::size_t droppedItems() const { return dropped_; }

private:
    void add(Json item);

    Json items_ = Json::array();
    Style style_; // the font an ESC & defines characters of
    std::size_t dropped_ = 0;
    std::size_t droppedNow_ = 0;
};

// What the record says around the items. Nothing in it depends on the machine's time, on paths
// or on the port's number, so the same bytes give the same record.
struct JobJsonContext {
    std::size_t job = 0;
    std::string port; // "tcp", "pty", "file"
    int paperDots = 0;
    std::vector<FontFace> fonts;
    std::vector<std::string> pageFiles; // one a page when written; empty otherwise
    std::size_t bytes = 0;              // received
    std::size_t unknowns = 0;
    std::size_t droppedItems = 0;
};

Json jobJson(const JobJsonContext& context, Json items, const RenderedJob& printed,
             const std::vector<Note>& notes);

// Two-space indented, keys in a fixed order, ending with a line feed.
std::string formatJobJson(const Json& record);

// The record's unknown sequences and warnings as transcript lines, in offset order: what
// --strict reports.
std::vector<std::string> strictFindings(const Json& record);

} // namespace vq371::emu
