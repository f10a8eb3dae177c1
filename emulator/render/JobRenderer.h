// Rendering jobs as their events arrive, and handing over each job's pages and notes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "emulator/protocol/Parser.h"
#include "emulator/render/Receipt.h"

namespace vq371::emu {

// The paper side of a port: takes the port's events (offsets counted from the job's start) and
// tells the observer about the paper. Keeps the printer's settings from job to job, as the
// printer does until ESC @.
class Printout : public EventSink {
public:
    Printout(const Glyphs& glyphs, RenderSettings settings, PaperObserver* observer = nullptr);

    void onEvent(const Event& event) override;
    // After each read: shows the page in progress when it changed.
    void afterRead();
    RenderedJob endJob();
    void setLayoutListener(LayoutListener* listener) { receipt_.setLayoutListener(listener); }
    // Paper fed since the printout was made, in dots: its pages cut off and the page in
    // progress.
    long dotsFed() const { return fedBefore_ + pagesFed_ + receipt_.pageInProgress().height; }

private:
    Receipt receipt_;
    long fedBefore_ = 0;       // by the jobs before this one
    long pagesFed_ = 0;        // by the pages of this job cut off so far
    std::size_t measured_ = 0; // of those pages
    PaperObserver* observer_;
    std::size_t reported_ = 0; // pages of the job the observer has seen
    int fedHeight_ = 0;        // of the page in progress, as last reported
    bool pageTurned_ = false;  // a page was finished during the read
};

// A parser in front of a printout, for rendering bytes without a port.
class JobRenderer : private EventSink {
public:
    JobRenderer(const Glyphs& glyphs, RenderSettings settings, PaperObserver* observer = nullptr);

    void feed(std::string_view bytes);
    // The notes' offsets count from the job's first byte, as the transcript's do.
    RenderedJob endJob();
    void setLayoutListener(LayoutListener* listener) { printout_.setLayoutListener(listener); }

private:
    void onEvent(const Event& event) override;

    Printout printout_;
    Parser parser_;
    bool jobOpen_ = false;
    std::size_t origin_ = 0; // of the job's first byte
};

// "job-0003-02.png": the second page of the third job.
std::string pageFileName(std::size_t job, std::size_t page);

} // namespace vq371::emu
