// The job record's items as they happen, and the document around them.
#include "emulator/record/JobJson.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "emulator/protocol/UserChars.h"
#include "emulator/record/Transcript.h"
#include "emulator/render/Glyphs.h"
#include "printer/CodePage.h"
#include "printer/CodeTables.h"

namespace vq371::emu {

namespace {

constexpr std::string_view kWarning = "warning: ";

// Each byte as the character of the same number: exact, and valid UTF-8 whatever the bytes.
std::string latin1(std::string_view bytes) {
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            out.push_back(static_cast<char>(0xC0 | byte >> 6));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

bool validUtf8(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size();) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        const std::size_t length = lead < 0x80         ? 1
                                   : lead >> 5 == 0x6  ? 2
                                   : lead >> 4 == 0xE  ? 3
                                   : lead >> 3 == 0x1E ? 4
                                                       : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (std::size_t k = 1; k < length; ++k)
            if (static_cast<std::uint8_t>(bytes[i + k]) >> 6 != 0x2)
                return false;
        i += length;
    }
    return true;
}

std::string hexBytes(std::string_view bytes) {
    std::string out;
    char two[4];
    for (const char c : bytes) {
        std::snprintf(two, sizeof two, "%s%02x", out.empty() ? "" : " ",
                      static_cast<std::uint8_t>(c));
        out += two;
    }
    return out;
}

void place(Json& item, const Box& box) {
    item["page"] = box.page;
    item["x"] = box.x;
    item["y"] = box.y;
    item["width"] = box.width;
    item["height"] = box.height;
}

const char* cutName(Cut kind) {
    return kind == Cut::Full ? "full" : kind == Cut::Partial ? "partial" : "none";
}

} // namespace

void JobJsonRecorder::add(Json item) {
    if (items_.size() < kMaxItems)
        items_.push_back(std::move(item));
    else
        ++droppedNow_;
}

void JobJsonRecorder::onEvent(const Event& e) {
    applyStyle(style_, e);
    Json item{{"type", ""}, {"offset", e.offset}, {"command", e.name}};
    switch (e.cmd) {
    case Cmd::FeedLines:
    case Cmd::FeedDots:
    case Cmd::FeedBack:
        item["type"] = "feed";
        item["unit"] = e.cmd == Cmd::FeedDots ? "dots" : "lines";
        item["amount"] = e.n;
        item["backward"] = e.cmd == Cmd::FeedBack;
        break;
    case Cmd::DrawerPulse: // DLE DC4 1 m t: t x 100 ms
    case Cmd::DrawerKick:  // ESC p m t1 t2: on for t1 x 2 ms
        item["type"] = "drawer";
        item["pin"] = e.m == 1 || e.m == '1' ? 5 : 2;
        item["pulse_ms"] = e.t * (e.cmd == Cmd::DrawerPulse ? 100 : 2);
        break;
    case Cmd::StatusQuery:
    case Cmd::TransmitStatus:
    case Cmd::PrinterInfo:
    case Cmd::AutomaticStatus: {
        item["type"] = "status";
        item["n"] = e.n;
        Json answer = Json::array();
        for (const char c : e.reply)
            answer.push_back(static_cast<std::uint8_t>(c));
        item["answer"] = std::move(answer);
        break;
    }
    case Cmd::UserCharsDefine: {
        const Font font = style_.smallFont() ? Font::B : Font::A;
        const UserCharDefinition def = readUserChars(e, cellSize(font).width);
        if (!def.fault.empty())
            return; // a note says why the printer took none
        item["type"] = "user_characters";
        item["font"] = font == Font::A ? "A" : "B";
        item["first"] = def.first;
        item["last"] = def.last;
        item["height"] = def.bytesHigh * 8;
        Json widths = Json::array();
        for (const UserChar& c : def.chars)
            widths.push_back(c.width);
        item["widths"] = std::move(widths);
        break;
    }
    case Cmd::Unknown:
        item["type"] = "unknown";
        item.erase("command");
        item["length"] = e.length;
        item["bytes"] = hexBytes(e.data.substr(0, kMaxUnknownBytesShown));
        item["incomplete"] = e.incomplete;
        break;
    default: // what prints reaches the record through the layout listener
        return;
    }
    add(std::move(item));
}

void JobJsonRecorder::text(const LaidText& run) {
    const Style& s = run.style;
    Json item{{"type", "text"},
              {"offset", run.offset},
              {"text", std::string(run.text)},
              {"code_table", encodingName(run.style.encoding(), run.table)}};
    place(item, run.box);
    item["font"] = s.smallFont() ? "B" : "A";
    item["width_scale"] = s.printedWidthScale();
    item["height_scale"] = s.heightScale;
    item["bold"] = s.emphasised || s.doubleStrike;
    item["underline"] = s.underline;
    item["reverse"] = s.reverse;
    item["upside_down"] = s.upsideDown;
    item["turned"] = s.rotated;
    item["italic"] = s.italic;
    item["colour"] = s.red ? "red" : "black";
    add(std::move(item));
}

void JobJsonRecorder::symbol(const LaidSymbol& symbol) {
    Json item{{"type", "symbol"},
              {"offset", symbol.offset},
              {"symbology", symbol.symbology},
              {"data", latin1(symbol.data)}};
    if (validUtf8(symbol.data))
        item["data_utf8"] = std::string(symbol.data);
    place(item, symbol.box);
    item["module"] = symbol.moduleDots;
    item["hri"] = latin1(symbol.hri);
    add(std::move(item));
}

void JobJsonRecorder::image(const LaidImage& image) {
    Json item{{"type", "image"}, {"offset", image.offset}, {"command", image.command}};
    place(item, image.box);
    char hash[20];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(image.bitsHash));
    item["bits_fnv1a64"] = hash;
    item["ink_dots"] = image.inkDots;
    add(std::move(item));
}

void JobJsonRecorder::cut(Cut kind, std::size_t offset) {
    add({{"type", "cut"}, {"offset", offset}, {"kind", cutName(kind)}});
}

Json JobJsonRecorder::endJob() {
    dropped_ = std::exchange(droppedNow_, 0);
    return std::exchange(items_, Json::array());
}

Json jobJson(const JobJsonContext& context, Json items, const RenderedJob& printed,
             const std::vector<Note>& notes) {
    Json record{{"format", "vq371-job-record"},
                {"version", kJobRecordVersion},
                {"job", context.job},
                {"port", context.port}};
    record["paper"] = {{"width_dots", context.paperDots}};
    Json faces = Json::array();
    for (const FontFace& f : context.fonts)
        faces.push_back(
            {{"file", f.file}, {"family", f.family}, {"style", f.style}, {"revision", f.revision}});
    record["fonts"] = std::move(faces);

    std::size_t counts[4] = {}; // text runs, symbols, images, cuts
    for (const Json& item : items) {
        const auto& type = item["type"].get_ref<const std::string&>();
        counts[0] += type == "text";
        counts[1] += type == "symbol";
        counts[2] += type == "image";
        counts[3] += type == "cut";
    }
    record["items"] = std::move(items);

    std::vector<Note> sorted = notes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Note& a, const Note& b) { return a.offset < b.offset; });
    Json noteList = Json::array();
    std::size_t warnings = 0;
    for (const Note& n : sorted) {
        const bool warning = n.text.rfind(kWarning, 0) == 0;
        warnings += warning;
        noteList.push_back({{"offset", n.offset},
                            {"kind", warning ? "warning" : "note"},
                            {"text", warning ? n.text.substr(kWarning.size()) : n.text}});
    }
    record["notes"] = std::move(noteList);

    Json pages = Json::array();
    long long paperDots = 0;
    for (std::size_t i = 0; i < printed.pages.size(); ++i) {
        const Page& page = printed.pages[i];
        paperDots += page.image.height;
        pages.push_back(
            {{"file", i < context.pageFiles.size() ? Json(context.pageFiles[i]) : Json(nullptr)},
             {"width", page.image.width},
             {"height", page.image.height},
             {"cut", cutName(page.cut)}});
    }
    record["pages"] = std::move(pages);

    // 203 dots to the inch, given to a tenth of a millimetre.
    const double paperMm = std::round(static_cast<double>(paperDots) * 254.0 / 203.0) / 10.0;
    record["summary"] = {{"bytes", context.bytes},
                         {"unknowns", context.unknowns},
                         {"warnings", warnings},
                         {"notes", sorted.size() - warnings},
                         {"text_runs", counts[0]},
                         {"symbols", counts[1]},
                         {"images", counts[2]},
                         {"cuts", counts[3]},
                         {"pages", printed.pages.size()},
                         {"paper_mm", paperMm},
                         {"items_dropped", context.droppedItems}};
    return record;
}

std::string formatJobJson(const Json& record) {
    return record.dump(2) + "\n";
}

std::vector<std::string> strictFindings(const Json& record) {
    std::vector<Line> found;
    for (const Json& item : record["items"])
        if (item["type"] == "unknown")
            found.push_back(
                {item["offset"].get<std::size_t>(), "UNKNOWN " + item["bytes"].get<std::string>()});
    for (const Json& note : record["notes"])
        if (note["kind"] == "warning")
            found.push_back(
                {note["offset"].get<std::size_t>(), "warning: " + note["text"].get<std::string>()});
    std::stable_sort(found.begin(), found.end(),
                     [](const Line& a, const Line& b) { return a.offset < b.offset; });
    std::vector<std::string> lines;
    lines.reserve(found.size());
    for (const Line& line : found)
        lines.push_back(formatLine(line.offset, line.text));
    return lines;
}

} // namespace vq371::emu
