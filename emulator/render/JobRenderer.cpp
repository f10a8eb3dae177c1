// The receipt behind a port, its observer's reports, and rendering without a port.
#include "emulator/render/JobRenderer.h"

#include <cstdio>

namespace vq371::emu {

Printout::Printout(const Glyphs& glyphs, RenderSettings settings, PaperObserver* observer)
    : receipt_(glyphs, std::move(settings)), observer_(observer) {}

void Printout::onEvent(const Event& e) {
    receipt_.onEvent(e);
    for (const auto& pages = receipt_.pagesCut(); measured_ < pages.size(); ++measured_)
        pagesFed_ += pages[measured_].image.height;
    if (!observer_)
        return;
    if (e.cmd == Cmd::DrawerPulse)
        observer_->drawerPulsed(e.m == 1 || e.m == '1' ? 5 : 2, e.t * 100);
    else if (e.cmd == Cmd::DrawerKick) // ESC p m t1 t2: on for t1 x 2 ms
        observer_->drawerPulsed(e.m == 1 || e.m == '1' ? 5 : 2, e.t * 2);
    const auto& pages = receipt_.pagesCut();
    for (; reported_ < pages.size(); ++reported_) {
        observer_->pageFinished(pages[reported_]);
        pageTurned_ = true;
    }
}

void Printout::afterRead() {
    const int height = receipt_.pageInProgress().height;
    if (observer_ && (height != fedHeight_ || pageTurned_))
        observer_->paperFed(receipt_.pageInProgress());
    fedHeight_ = height;
    pageTurned_ = false;
}

RenderedJob Printout::endJob() {
    RenderedJob job = receipt_.endJob();
    for (std::size_t i = measured_; i < job.pages.size(); ++i)
        pagesFed_ += job.pages[i].image.height;
    fedBefore_ += pagesFed_;
    pagesFed_ = 0;
    measured_ = 0;
    if (observer_) {
        for (std::size_t i = reported_; i < job.pages.size(); ++i)
            observer_->pageFinished(job.pages[i]);
        observer_->jobEnded();
    }
    reported_ = 0;
    fedHeight_ = 0;
    return job;
}

JobRenderer::JobRenderer(const Glyphs& glyphs, RenderSettings settings, PaperObserver* observer)
    : printout_(glyphs, std::move(settings), observer), parser_(*this) {}

void JobRenderer::feed(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (!jobOpen_) {
        jobOpen_ = true;
        origin_ = parser_.offset();
    }
    parser_.feed(bytes);
    printout_.afterRead();
}

RenderedJob JobRenderer::endJob() {
    parser_.finish();
    jobOpen_ = false;
    return printout_.endJob();
}

void JobRenderer::onEvent(const Event& e) {
    Event rebased = e;
    rebased.offset -= origin_;
    printout_.onEvent(rebased);
}

std::string pageFileName(std::size_t job, std::size_t page) {
    char name[40];
    std::snprintf(name, sizeof name, "job-%04zu-%02zu.png", job, page);
    return name;
}

} // namespace vq371::emu
