// libFuzzer target: the whole printer behind a port (parser, status answers, transcript, receipt)
// must take any bytes in any slicing, account for every byte, and keep its memory bounded (the
// script runs it with a memory limit).
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/device/Session.h"
#include "emulator/record/JobTranscript.h"
#include "emulator/render/JobRenderer.h"

namespace {

using namespace vq371::emu;

// Checks that the events cover the stream without gaps or overlaps, and passes them on.
class Coverage : public EventSink {
public:
    explicit Coverage(EventSink& next) : next_(next) {}
    void onEvent(const Event& e) override {
        if (e.offset != covered || e.length == 0)
            __builtin_trap();
        covered = e.offset + e.length;
        next_.onEvent(e);
    }
    std::size_t covered = 0;

private:
    EventSink& next_;
};

class Keep : public SessionListener {
public:
    Keep(JobTranscript& transcript, Printout& printout)
        : transcript_(transcript), printout_(printout) {}
    void received(std::string_view) override { printout_.afterRead(); }
    void unknownAt(std::size_t) override {}
    void jobEnded(const JobRecord& job) override {
        TranscribedJob text = transcript_.endJob(job.received);
        const RenderedJob printed = printout_.endJob();
        text.notes.insert(text.notes.end(), job.notes.begin(), job.notes.end());
        text.notes.insert(text.notes.end(), printed.notes.begin(), printed.notes.end());
        lines = withNotes(text.lines, text.notes);
        pages = printed.pages.size();
        bytes = job.received;
    }
    std::vector<std::string> lines;
    std::size_t pages = 0;
    std::size_t bytes = 0;

private:
    JobTranscript& transcript_;
    Printout& printout_;
};

const Glyphs& glyphs() {
    static const Glyphs g;
    return g;
}

std::vector<std::string> print(std::string_view bytes, std::size_t chunk, Encoding kanji) {
    Controls controls({}, {});
    // The page and job bounds of the program, scaled down to what a short input can reach.
    RenderSettings settings;
    settings.pageLimitRows = 600;
    settings.maxJobPageBytes = 1u << 20;
    settings.kanji = kanji;
    JobTranscript transcript(nullptr, Style::poweredOn(settings.codeTable, kanji));
    Printout printout(glyphs(), std::move(settings));
    Coverage coverage(printout);
    Keep keep(transcript, printout);
    Session session(controls, keep, {&transcript, &coverage});
    for (std::size_t i = 0; i < bytes.size(); i += chunk)
        session.feed(bytes.substr(i, chunk));
    session.endJob();
    if (coverage.covered != bytes.size() || keep.bytes != bytes.size())
        __builtin_trap();
    keep.lines.push_back(std::to_string(keep.pages) + " pages");
    return keep.lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte picks a read size and the printer's Kanji encoding (below 0x40: Japanese);
    // the rest is the stream.
    const std::size_t chunk = data[0] % 17 + 1;
    static constexpr std::array<Encoding, 4> kKanji = {Encoding::Jis, Encoding::Gb18030,
                                                       Encoding::Big5, Encoding::KsC5601};
    const Encoding kanji = kKanji[data[0] >> 6];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (print(bytes, chunk, kanji) != print(bytes, bytes.size() + 1, kanji))
        __builtin_trap();
    return 0;
}
