// Routes, checks and answers of the HTTP side; every request passes the checks before a route.
#include "emulator/http/HttpService.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "emulator/Options.h"
#include "emulator/http/PageFiles.h"
#include "emulator/render/JobRenderer.h"
#include "printer/Error.h"

namespace vq371::emu {
namespace {

using nlohmann::ordered_json;

// Printer names as the options allow them, and job numbers.
constexpr char kName[] = "([A-Za-z0-9_-]{1,32})";
constexpr char kJob[] = "([A-Za-z0-9_-]{1,32})-([0-9]{1,9})";

void answerJson(httplib::Response& res, const ordered_json& body, int status = 200) {
    res.status = status;
    res.set_content(body.dump(), "application/json");
}

void answerError(httplib::Response& res, int status, const std::string& message) {
    answerJson(res, {{"error", message}}, status);
}

std::string iso8601(std::int64_t unixMs) {
    const auto seconds = static_cast<std::time_t>(unixMs / 1000);
    std::tm utc{};
    ::gmtime_r(&seconds, &utc);
    char text[40];
    const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + n, sizeof text - n, ".%03dZ", static_cast<int>(unixMs % 1000));
    return text;
}

ordered_json stateJson(const Controls& controls) {
    static constexpr const char* kPaper[] = {"ok", "near-end", "out"};
    const PrinterState s = controls.state();
    return {{"drawer", s.drawerOpen ? "open" : "closed"},
            {"lid", s.lidOpen ? "open" : "closed"},
            {"paper", kPaper[static_cast<int>(s.paper)]},
            {"feed", s.feedPressed ? "pressed" : "released"},
            {"settings", describeSettings(s, controls.faults())}};
}

std::string jobId(const Printer& printer, std::size_t number) {
    return printer.name() + "-" + std::to_string(number);
}

ordered_json jobJson(const Printer& printer, const JobSummary& job) {
    const std::string base = "/api/jobs/" + jobId(printer, job.number);
    ordered_json pages = ordered_json::array();
    for (std::size_t i = 1; i <= job.pages; ++i)
        pages.push_back(base + "/page-" + std::to_string(i) + ".png");
    ordered_json out = {{"id", jobId(printer, job.number)},
                        {"printer", printer.name()},
                        {"number", job.number},
                        {"port", job.port},
                        {"kind", job.kind},
                        {"bytes", job.bytes},
                        {"unknown", job.unknown},
                        {"ended", iso8601(job.endedMs)},
                        {"pages", pages},
                        {"transcript", base + "/transcript.txt"},
                        {"raw", base + "/raw.bin"}};
    out["record"] = job.record ? ordered_json(base + "/record.json") : ordered_json(nullptr);
    return out;
}

ordered_json printerJson(const Printer& printer) {
    const auto tcp = printer.tcpAddress();
    const auto pty = printer.ptyLink();
    const std::string base = "/api/printers/" + printer.name();
    return {{"name", printer.name()},
            {"paper_mm", printer.paperDots() == kPaper58Dots ? 58 : 80},
            {"width_dots", printer.paperDots()},
            {"code_table", static_cast<int>(printer.codeTable())},
            {"code_table_name", std::string(codeTableName(printer.codeTable()))},
            {"kanji", std::string(kanjiSettingName(printer.kanji()))},
            {"tcp", tcp ? ordered_json(*tcp) : ordered_json(nullptr)},
            {"pty", pty ? ordered_json(*pty) : ordered_json(nullptr)},
            {"state", stateJson(printer.controls())},
            {"jobs_printed", printer.jobCount()},
            {"jobs", base + "/jobs"},
            {"state_url", base + "/state"}};
}

// "a=1&b=2" values, bounded, as a count; fallback when absent or not a number.
std::size_t countParam(const httplib::Request& req, const char* name, std::size_t fallback,
                       std::size_t max) {
    if (!req.has_param(name))
        return fallback;
    const std::string text = req.get_param_value(name);
    std::size_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return fallback;
    return std::min(value, max);
}

// Compares without leaving the length of a matching prefix in the time it takes.
bool sameSecret(std::string_view given, std::string_view expected) {
    unsigned char differ = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i)
        differ |= static_cast<unsigned char>(given[i] ^ expected[i % expected.size()]);
    return differ == 0;
}

// "localhost:9180" -> "localhost"; "[::1]:9180" -> "::1".
std::string hostName(const std::string& hostHeader) {
    if (!hostHeader.empty() && hostHeader.front() == '[') {
        const auto close = hostHeader.find(']');
        return close == std::string::npos ? "" : hostHeader.substr(1, close - 1);
    }
    return hostHeader.substr(0, hostHeader.find(':'));
}

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool wildcard(const std::string& host) {
    return host == "0.0.0.0" || host == "::" || host.empty();
}

} // namespace

HttpService::HttpService(std::vector<Printer*> printers, HttpSettings settings)
    : printers_(std::move(printers)), settings_(std::move(settings)),
      server_(std::make_unique<httplib::Server>()),
      stopWatching_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!stopWatching_)
        throw Error(ErrorKind::Io, "cannot make an eventfd", std::strerror(errno));
    const int threads = settings_.threads;
    server_->new_task_queue = [threads] {
        return new httplib::ThreadPool(static_cast<std::size_t>(threads));
    };
    server_->set_read_timeout(settings_.timeoutS, 0);
    server_->set_write_timeout(settings_.timeoutS, 0);
    server_->set_keep_alive_timeout(settings_.timeoutS);
    // One request a connection: a refused body is then never read, as a kept-alive connection
    // would read it looking for the next request.
    server_->set_keep_alive_max_count(1);
    server_->set_payload_max_length(settings_.maxUploadBytes);
    server_->set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"X-Frame-Options", "DENY"}});
    route();
    // Port 0 takes a free one, which only bind_to_any_port tells.
    const int bound = settings_.port == 0 ? server_->bind_to_any_port(settings_.host)
                      : server_->bind_to_port(settings_.host, settings_.port) ? settings_.port
                                                                              : -1;
    if (bound <= 0)
        throw Error(ErrorKind::Io,
                    "cannot serve HTTP on " + settings_.host + ":" + std::to_string(settings_.port),
                    "the address is taken or not this machine's");
    port_ = static_cast<std::uint16_t>(bound);
    for (Printer* printer : printers_) {
        UniqueFd changed(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
        if (!changed)
            throw Error(ErrorKind::Io, "cannot make an eventfd", std::strerror(errno));
        printer->controls().watch(changed.get());
        watched_.push_back(&printer->controls());
        stateChanged_.push_back(std::move(changed));
    }
    watcher_ = std::thread([this] { watchStates(); });
    serving_ = std::thread([this] { server_->listen_after_bind(); });
}

HttpService::~HttpService() {
    stop();
}

void HttpService::stop() {
    // Open event streams return first, or the server would wait for them.
    events_.stop();
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(stopWatching_.get(), &one, sizeof one);
    if (watcher_.joinable())
        watcher_.join();
    for (std::size_t i = 0; i < stateChanged_.size(); ++i)
        watched_[i]->unwatch(stateChanged_[i].get());
    stateChanged_.clear();
    watched_.clear();
    server_->stop();
    if (serving_.joinable())
        serving_.join();
}

void HttpService::jobWritten(const Printer& printer, const JobSummary& job) {
    events_.publish("job", jobJson(printer, job).dump());
}

// Each printer's state changes wake this thread, which tells the open pages.
void HttpService::watchStates() {
    std::vector<pollfd> fds;
    fds.push_back({stopWatching_.get(), POLLIN, 0});
    for (const UniqueFd& fd : stateChanged_)
        fds.push_back({fd.get(), POLLIN, 0});
    for (;;) {
        if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
            return;
        if (fds[0].revents)
            return;
        for (std::size_t i = 1; i < fds.size(); ++i) {
            std::uint64_t count = 0;
            if (fds[i].revents && ::read(fds[i].fd, &count, sizeof count) == sizeof count) {
                const Printer& printer = *printers_[i - 1];
                events_.publish("state", ordered_json{{"printer", printer.name()},
                                                      {"state", stateJson(printer.controls())}}
                                             .dump());
            }
        }
    }
}

Printer* HttpService::printerNamed(const std::string& name) const {
    for (Printer* printer : printers_)
        if (printer->name() == name)
            return printer;
    return nullptr;
}

void HttpService::route() {
    httplib::Server& s = *server_;
    const std::string boundHost = lower(settings_.host);
    const std::string port = std::to_string(settings_.port);
    // Checks before any route: the Host a browser was sent to (DNS rebinding), the token,
    // the origin of a request that changes something, and the size of a body before it is read.
    s.set_pre_routing_handler([this, boundHost, port](const httplib::Request& req,
                                                      httplib::Response& res) {
        const std::string host = lower(hostName(req.get_header_value("Host")));
        const bool knownHost = host == "localhost" || host == "127.0.0.1" || host == "::1" ||
                               host == boundHost ||
                               (wildcard(boundHost) && !settings_.token.empty());
        if (!knownHost) {
            answerError(res, 421, "this server answers to its own address, not '" + host + "'");
            return httplib::Server::HandlerResponse::Handled;
        }
        const bool api = req.path.rfind("/api/", 0) == 0;
        if (api && !settings_.token.empty()) {
            const std::string given = req.get_header_value("Authorization");
            if (given.rfind("Bearer ", 0) != 0 || !sameSecret(given.substr(7), settings_.token)) {
                res.set_header("WWW-Authenticate", "Bearer");
                answerError(res, 401, "this server needs its token: Authorization: Bearer TOKEN");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        const bool changes = req.method != "GET" && req.method != "HEAD";
        if (changes) {
            const std::string origin = lower(req.get_header_value("Origin"));
            const std::string site = req.get_header_value("Sec-Fetch-Site");
            const std::string self = "http://" + lower(req.get_header_value("Host"));
            if ((!origin.empty() && origin != self) || site == "cross-site" ||
                site == "same-site") {
                answerError(res, 403, "a change from another site's page is refused");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (req.has_header("Transfer-Encoding")) {
                answerError(res, 411, "send the body with a Content-Length");
                res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
            const std::string length = req.get_header_value("Content-Length");
            std::uint64_t bytes = 0;
            const auto [end, error] =
                std::from_chars(length.data(), length.data() + length.size(), bytes);
            if (!length.empty() && (error != std::errc() || end != length.data() + length.size() ||
                                    bytes > settings_.maxUploadBytes)) {
                answerError(res, 413,
                            "a body is at most " + std::to_string(settings_.maxUploadBytes) +
                                " bytes");
                res.set_header("Connection", "close");
                return httplib::Server::HandlerResponse::Handled;
            }
        }
        if (api)
            res.set_header("Cache-Control", "no-store");
        return httplib::Server::HandlerResponse::Unhandled;
    });

    for (const PageFile& file : kPageFiles) {
        const std::string path = file.path == "index.html" ? "/" : "/" + std::string(file.path);
        s.Get(path, [file](const httplib::Request&, httplib::Response& res) {
            res.set_header("Content-Security-Policy",
                           "default-src 'self'; img-src 'self' blob:; style-src 'self'; "
                           "frame-ancestors 'none'");
            res.set_content(std::string(file.body), std::string(file.type));
        });
    }

    s.Get("/api/printers", [this](const httplib::Request&, httplib::Response& res) {
        ordered_json list = ordered_json::array();
        for (const Printer* printer : printers_)
            list.push_back(printerJson(*printer));
        answerJson(res, {{"printers", list}});
    });
    s.Get(std::string("/api/printers/") + kName,
          [this](const httplib::Request& req, httplib::Response& res) {
              if (const Printer* printer = printerNamed(req.matches[1]))
                  return answerJson(res, printerJson(*printer));
              answerError(res, 404, "no printer is named '" + req.matches[1].str() + "'");
          });
    s.Get(std::string("/api/printers/") + kName + "/jobs", [this](const httplib::Request& req,
                                                                  httplib::Response& res) {
        const Printer* printer = printerNamed(req.matches[1]);
        if (!printer)
            return answerError(res, 404, "no printer is named '" + req.matches[1].str() + "'");
        const std::size_t offset = countParam(req, "offset", 0, Printer::kMaxListedJobs);
        const std::size_t limit = countParam(req, "limit", 20, 100);
        ordered_json jobs = ordered_json::array();
        for (const JobSummary& job : printer->jobs(offset, limit))
            jobs.push_back(jobJson(*printer, job));
        answerJson(res, {{"printer", printer->name()},
                         {"total", printer->jobCount()},
                         {"offset", offset},
                         {"limit", limit},
                         {"jobs", jobs}});
    });
    s.Patch(std::string("/api/printers/") + kName + "/state", [this](const httplib::Request& req,
                                                                     httplib::Response& res) {
        Printer* printer = printerNamed(req.matches[1]);
        if (!printer)
            return answerError(res, 404, "no printer is named '" + req.matches[1].str() + "'");
        const ordered_json body = ordered_json::parse(req.body, nullptr, false);
        if (!body.is_object() || body.empty())
            return answerError(res, 400, R"(expected a JSON object such as {"lid": "open"})");
        Controls& controls = printer->controls();
        PrinterState state = controls.state();
        Faults faults = controls.faults();
        // Each pair is a control line of standard input: {"lid": "open"} is "lid open".
        for (const auto& [key, value] : body.items()) {
            if (!value.is_string() && !value.is_number_unsigned())
                return answerError(res, 400, key + " takes a string or a number");
            const std::string word = value.is_string() ? value.get<std::string>() : value.dump();
            if (key.find_first_of(" \t\r\n") != std::string::npos ||
                word.find_first_of("\r\n") != std::string::npos)
                return answerError(res, 400, "a setting is one line");
            try {
                applyControl(std::string(key).append(1, ' ').append(word), state, faults);
            } catch (const std::invalid_argument& e) {
                return answerError(res, 400, e.what());
            }
        }
        controls.setState(state);
        controls.setFaults(faults);
        answerJson(res, {{"printer", printer->name()}, {"state", stateJson(controls)}});
    });
    s.Post(std::string("/api/printers/") + kName + "/jobs", [this](const httplib::Request& req,
                                                                   httplib::Response& res) {
        Printer* printer = printerNamed(req.matches[1]);
        if (!printer)
            return answerError(res, 404, "no printer is named '" + req.matches[1].str() + "'");
        if (req.body.empty())
            return answerError(res, 400, "the body is the job's bytes, and it is empty");
        const auto job = printer->print(req.body);
        if (!job)
            return answerError(res, 409, "the printer does not print now (lid open or paper out)");
        answerJson(res, jobJson(*printer, *job), 201);
    });
    s.Get(std::string("/api/jobs/") + kJob +
              R"(/(page-([0-9]{1,4})\.png|record\.json|raw\.bin|transcript\.txt))",
          [this](const httplib::Request& req, httplib::Response& res) {
              const Printer* printer = printerNamed(req.matches[1]);
              std::size_t number = 0;
              const std::string digits = req.matches[2];
              std::from_chars(digits.data(), digits.data() + digits.size(), number);
              const auto job = printer ? printer->job(number) : std::nullopt;
              if (!job)
                  return answerError(res, 404, "no such job");
              // The file's name comes from the job's number and a fixed ending, never from the
              // request's path.
              const std::string what = req.matches[3];
              std::string name = jobFileStem(job->number);
              std::string type;
              if (what == "record.json" && job->record) {
                  name += ".json";
                  type = "application/json";
              } else if (what == "raw.bin") {
                  name += ".bin";
                  type = "application/octet-stream";
                  res.set_header("Content-Disposition",
                                 "attachment; filename=\"" + jobId(*printer, number) + ".bin\"");
              } else if (what == "transcript.txt") {
                  name += ".txt";
                  type = "text/plain; charset=utf-8";
              } else if (req.matches[4].matched) {
                  std::size_t page = 0;
                  const std::string p = req.matches[4];
                  std::from_chars(p.data(), p.data() + p.size(), page);
                  if (page < 1 || page > job->pages)
                      return answerError(res, 404, "no such page");
                  name = pageFileName(job->number, page);
                  type = "image/png";
              } else {
                  return answerError(res, 404, "no such file");
              }
              std::ifstream in(printer->folder() / name, std::ios::binary);
              if (!in)
                  return answerError(res, 410, "the job's file is gone");
              std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
              res.set_content(bytes, type);
          });
    s.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
        if (++streams_ > settings_.maxStreams) {
            --streams_;
            return answerError(res, 503, "too many event streams are open");
        }
        auto next = std::make_shared<std::uint64_t>(events_.last());
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [this, next](std::size_t, httplib::DataSink& sink) {
                bool missed = false;
                const auto events = events_.after(*next, std::chrono::seconds(15), missed);
                if (events_.stopped())
                    return false;
                std::string text = events.empty() ? ": still here\n\n" : "";
                if (missed)
                    text += "event: missed\ndata: {}\n\n";
                for (const EventHub::Event& event : events) {
                    text += "id: " + std::to_string(event.number) + "\nevent: " + event.type +
                            "\ndata: " + event.data + "\n\n";
                    *next = event.number;
                }
                return sink.write(text.data(), text.size());
            },
            [this](bool) { --streams_; });
    });
}

} // namespace vq371::emu
