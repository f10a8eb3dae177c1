// The print spooler over CUPS: the printer list and RAW documents sent to one queue.
#include "channels/CupsSpooler.h"

#include <cerrno>
#include <cstring>
#include <iterator>

#include <cups/cups.h>

#include "printer/CodePage.h"

namespace vq371 {
namespace {

struct DestFree {
    void operator()(cups_dest_t* dest) const { cupsFreeDests(1, dest); }
};
struct DestInfoFree {
    void operator()(cups_dinfo_t* info) const { cupsFreeDestInfo(info); }
};
struct HttpClose {
    void operator()(http_t* http) const { httpClose(http); }
};
struct IppDelete {
    void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using DestPtr = std::unique_ptr<cups_dest_t, DestFree>;
using DestInfoPtr = std::unique_ptr<cups_dinfo_t, DestInfoFree>;
using HttpPtr = std::unique_ptr<http_t, HttpClose>;
using IppPtr = std::unique_ptr<ipp_t, IppDelete>;

class DestList {
public:
    DestList() { count_ = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests_); }
    DestList(const DestList&) = delete;
    DestList& operator=(const DestList&) = delete;
    ~DestList() { cupsFreeDests(count_, dests_); }
    const cups_dest_t* begin() const { return dests_; }
    const cups_dest_t* end() const { return dests_ + count_; }

private:
    int count_ = 0;
    cups_dest_t* dests_ = nullptr;
};

SpoolerError lastError() {
    return SpoolerError(cupsLastErrorString());
}

bool succeeded(ipp_status_t status) {
    return status <= IPP_STATUS_OK_EVENTS_COMPLETE;
}

class CupsConnection : public PrinterConnection {
public:
    explicit CupsConnection(DestPtr dest) : dest_(std::move(dest)) {}
    CupsConnection(const CupsConnection&) = delete;
    CupsConnection& operator=(const CupsConnection&) = delete;

    ~CupsConnection() override {
        if (jobId_ == 0 || finished_)
            return;
        // The document request may be half sent on our connection: drop it, then cancel the
        // job over the default one so that the scheduler never prints the part it got.
        info_.reset();
        http_.reset();
        cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_.get(), jobId_);
    }

    void startDocument(const std::string& titleUtf8) override {
        // A connection of our own, so that the document in flight never shares the per-thread
        // default connection with other requests (the cancel above, the printer list).
        http_.reset(httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                                 30000, nullptr));
        if (!http_)
            throw SpoolerError(std::string("cannot reach the scheduler at ") + cupsServer() + ": " +
                               std::strerror(errno));
        checkReady();
        info_.reset(cupsCopyDestInfo(http_.get(), dest_.get()));
        if (!info_)
            throw lastError();
        int jobId = 0;
        if (!succeeded(cupsCreateDestJob(http_.get(), dest_.get(), info_.get(), &jobId,
                                         titleUtf8.c_str(), 0, nullptr)))
            throw lastError();
        jobId_ = jobId;
        if (cupsStartDestDocument(http_.get(), dest_.get(), info_.get(), jobId_, titleUtf8.c_str(),
                                  CUPS_FORMAT_RAW, 0, nullptr, 1) != HTTP_STATUS_CONTINUE)
            throw lastError();
    }

    void write(std::string_view bytes) override {
        // A write of no bytes would send the chunk that ends the document.
        if (bytes.empty())
            return;
        if (cupsWriteRequestData(http_.get(), bytes.data(), bytes.size()) != HTTP_STATUS_CONTINUE)
            throw lastError();
    }

    void endDocument() override {
        if (!succeeded(cupsFinishDestDocument(http_.get(), dest_.get(), info_.get())))
            throw lastError();
        finished_ = true;
    }

private:
    // CUPS takes jobs for a stopped queue and reports success; the operator would see nothing.
    // The queue's state is asked afresh: the destination's copy lacks the state message.
    void checkReady() {
        const char* uri =
            cupsGetOption("printer-uri-supported", dest_->num_options, dest_->options);
        if (!uri)
            throw SpoolerError("the printer has no URI");
        static const char* const wanted[] = {"printer-state", "printer-state-message",
                                             "printer-is-accepting-jobs"};
        ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      static_cast<int>(std::size(wanted)), nullptr, wanted);
        const IppPtr response(cupsDoRequest(http_.get(), request, "/"));
        if (!response || !succeeded(cupsLastError()))
            throw lastError();
        std::string message;
        if (ipp_attribute_t* a =
                ippFindAttribute(response.get(), "printer-state-message", IPP_TAG_TEXT)) {
            if (const char* text = ippGetString(a, 0, nullptr); text && *text)
                message = std::string(" (") + text + ")";
        }
        ipp_attribute_t* state = ippFindAttribute(response.get(), "printer-state", IPP_TAG_ENUM);
        if (state && ippGetInteger(state, 0) == IPP_PSTATE_STOPPED)
            throw SpoolerError("the printer is stopped" + message);
        ipp_attribute_t* accepting =
            ippFindAttribute(response.get(), "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
        if (accepting && !ippGetBoolean(accepting, 0))
            throw SpoolerError("the printer is not accepting jobs" + message);
    }

    DestPtr dest_;
    HttpPtr http_;
    DestInfoPtr info_;
    int jobId_ = 0;
    bool finished_ = false;
};

} // namespace

std::vector<Text16> CupsSpooler::printerNames() {
    std::vector<Text16> names;
    for (const cups_dest_t& dest : DestList())
        if (!dest.instance)
            names.push_back(fromUtf8(dest.name));
    return names;
}

std::unique_ptr<PrinterConnection> CupsSpooler::openPrinter(const Text16& name) {
    // cupsGetNamedDest(NULL) would mean the default printer, which the console never uses.
    if (name.empty())
        return nullptr;
    const std::string wanted = toUtf8(name);
    DestPtr dest(cupsGetNamedDest(CUPS_HTTP_DEFAULT, wanted.c_str(), nullptr));
    if (!dest || wanted != dest->name)
        return nullptr;
    return std::make_unique<CupsConnection>(std::move(dest));
}

} // namespace vq371
