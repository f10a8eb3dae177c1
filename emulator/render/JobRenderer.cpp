// A parser in front of the receipt, job boundaries, and the observer's reports.
#include "emulator/render/JobRenderer.h"

#include <cstdio>
#include <cstdlib>

namespace vq371::emu {

JobRenderer::JobRenderer(const Glyphs& glyphs, RenderSettings settings, PaperObserver* observer)
    : receipt_(glyphs, std::move(settings)), parser_(*this), observer_(observer) {}

void JobRenderer::feed(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (!jobOpen_) {
        jobOpen_ = true;
        origin_ = parser_.offset();
    }
    parser_.feed(bytes);
    const int height = receipt_.pageInProgress().height;
    if (observer_ && (height != fedHeight_ || pageTurned_))
        observer_->paperFed(receipt_.pageInProgress());
    fedHeight_ = height;
    pageTurned_ = false;
}

RenderedJob JobRenderer::endJob() {
    parser_.finish();
    RenderedJob job = receipt_.endJob();
    if (observer_)
        for (std::size_t i = reported_; i < job.pages.size(); ++i)
            observer_->pageFinished(job.pages[i]);
    reported_ = 0;
    fedHeight_ = 0;
    for (Note& n : job.notes)
        n.offset -= origin_;
    jobOpen_ = false;
    return job;
}

void JobRenderer::onEvent(const Event& e) {
    receipt_.onEvent(e);
    if (!observer_)
        return;
    if (e.cmd == Cmd::DrawerPulse)
        observer_->drawerPulsed(e.m == 1 || e.m == '1' ? 5 : 2, e.t * 100);
    const auto& pages = receipt_.pagesCut();
    for (; reported_ < pages.size(); ++reported_) {
        observer_->pageFinished(pages[reported_]);
        pageTurned_ = true;
    }
}

std::vector<std::string> withNotes(const std::vector<std::string>& transcript,
                                   const std::vector<Note>& notes) {
    std::vector<std::string> out;
    out.reserve(transcript.size() + notes.size());
    auto note = notes.begin();
    const auto put = [&out](const Note& n) {
        char offset[24];
        std::snprintf(offset, sizeof offset, "%6zu  ", n.offset);
        out.push_back(offset + n.text);
    };
    for (const std::string& line : transcript) {
        const std::size_t offset = std::strtoull(line.c_str(), nullptr, 10);
        for (; note != notes.end() && note->offset < offset; ++note)
            put(*note);
        out.push_back(line);
    }
    for (; note != notes.end(); ++note)
        put(*note);
    return out;
}

std::string pageFileName(std::size_t job, std::size_t page) {
    char name[40];
    std::snprintf(name, sizeof name, "job-%04zu-%02zu.png", job, page);
    return name;
}

} // namespace vq371::emu
