// The web side of the emulator program, as a browser, curl or an intruder reaches it: the API,
// the events, and the checks that keep other sites, other hosts and big or idle clients out.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "emulator/EmulatorProgram.h"
#include "emulator/Support.h"
#include "emulator/device/PrinterState.h"

namespace vq371::emu::test {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
using namespace std::string_literals;

std::uint16_t portAfter(const std::string& line) {
    const auto colon = line.rfind(':');
    return colon == std::string::npos
               ? 0
               : static_cast<std::uint16_t>(std::stoi(line.substr(colon + 1)));
}

// The program with two printers, kitchen and bar, on TCP, and the web side on a free port.
class Served {
public:
    explicit Served(std::vector<std::string> extra = {}) : program_(args(std::move(extra))) {
        kitchen = portAfter(program_.lineStartingWith("kitchen: listening on "));
        bar = portAfter(program_.lineStartingWith("bar: listening on "));
        const std::string web = program_.lineStartingWith("web page on http://");
        http = portAfter(web.substr(0, web.size() - 1));
        if (kitchen == 0 || bar == 0 || http == 0)
            throw std::runtime_error("the emulator did not start: " + web);
    }
    Program& program() { return program_; }
    const std::filesystem::path& out() const { return dir_.path(); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", http);
        c.set_read_timeout(10, 0);
        return c;
    }

    std::uint16_t kitchen = 0, bar = 0, http = 0;

private:
    std::vector<std::string> args(std::vector<std::string> extra) {
        std::vector<std::string> all = {"--printer", "kitchen:listen=127.0.0.1:0,paper=58",
                                        "--printer", "bar:listen=127.0.0.1:0",
                                        "--http",    "127.0.0.1:0",
                                        "--out",     dir_.path().string()};
        all.insert(all.end(), extra.begin(), extra.end());
        return all;
    }
    TempDir dir_;
    Program program_;
};

void printOverTcp(std::uint16_t port, const std::string& job) {
    const UniqueFd s = connectTo(port);
    ASSERT_EQ(::send(s.get(), job.data(), job.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(job.size()));
}

const std::string kLidQuery("\x10\x04\x02", 3);
const std::string kReceipt = "\x1b@Hello from the kitchen\n\x1dV\x00"s;

TEST(HttpApi, ListsPrintersJobsAndServesEachJobsFilesByItsId) {
    Served served;
    printOverTcp(served.kitchen, kReceipt);
    ASSERT_NE(served.program().lineStartingWith("== job 1 on kitchen tcp"), "");
    auto client = served.client();

    const auto printers = client.Get("/api/printers");
    ASSERT_TRUE(printers);
    ASSERT_EQ(printers->status, 200);
    const json list = json::parse(printers->body);
    ASSERT_EQ(list["printers"].size(), 2u);
    EXPECT_EQ(list["printers"][0]["name"], "kitchen");
    EXPECT_EQ(list["printers"][0]["width_dots"], 384);
    EXPECT_EQ(list["printers"][1]["name"], "bar");
    EXPECT_EQ(list["printers"][1]["width_dots"], 576);

    const auto jobs = client.Get("/api/printers/kitchen/jobs");
    ASSERT_TRUE(jobs);
    const json job = json::parse(jobs->body)["jobs"].at(0);
    EXPECT_EQ(job["id"], "kitchen-1");
    ASSERT_EQ(job["pages"].size(), 1u);
    const std::string page = job["pages"][0];
    EXPECT_EQ(page.substr(page.size() - 4), ".png");
    const auto png = client.Get(page);
    ASSERT_TRUE(png);
    EXPECT_EQ(png->status, 200);
    EXPECT_EQ(png->get_header_value("Content-Type"), "image/png");
    EXPECT_EQ(png->body, fileText(served.out() / "kitchen" / "job-0001-01.png"));
    const auto raw = client.Get(job["raw"].get<std::string>());
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->body, fileText(served.out() / "kitchen" / "job-0001.bin"));
    const auto record = client.Get(job["record"].get<std::string>());
    ASSERT_TRUE(record);
    EXPECT_EQ(json::parse(record->body)["paper"]["width_dots"], 384);
    const auto transcript = client.Get(job["transcript"].get<std::string>());
    ASSERT_TRUE(transcript);
    EXPECT_NE(transcript->body.find("TEXT 'Hello from the kitchen'"), std::string::npos);

    const auto barJobs = client.Get("/api/printers/bar/jobs");
    ASSERT_TRUE(barJobs);
    EXPECT_EQ(json::parse(barJobs->body)["total"], 0) << "the kitchen's job is not the bar's";
    const auto missing = client.Get("/api/printers/cellar/jobs");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
}

// PATCH takes the words of the control lines; what it sets is what status queries answer.
TEST(HttpApi, StateChangesReachTheStatusAnswersAndBadSettingsAreRefused) {
    Served served;
    auto client = served.client();
    const auto opened =
        client.Patch("/api/printers/bar/state", R"({"lid": "open"})", "application/json");
    ASSERT_TRUE(opened);
    ASSERT_EQ(opened->status, 200) << opened->body;
    EXPECT_EQ(json::parse(opened->body)["state"]["lid"], "open");
    EXPECT_EQ(askOverTcp(served.bar, kLidQuery), *statusByte({.lidOpen = true}, 2));
    EXPECT_EQ(askOverTcp(served.kitchen, kLidQuery), *statusByte({}, 2));

    const auto refused =
        client.Post("/api/printers/bar/jobs", kReceipt, "application/octet-stream");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409) << "a printer with its lid open prints nothing";

    for (const char* bad : {R"({"lid": "ajar"})", R"({"colour": "red"})", R"([1])", "{",
                            R"({"lid": "open\nno-answer"})", R"({"lid": true})"}) {
        const auto answer = client.Patch("/api/printers/bar/state", bad, "application/json");
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 400) << bad;
    }
    const auto closed = client.Patch(
        "/api/printers/bar/state", R"({"lid": "closed", "paper": "near-end"})", "application/json");
    ASSERT_TRUE(closed);
    EXPECT_EQ(json::parse(closed->body)["state"]["settings"],
              "drawer closed, lid closed, paper near-end, feed released; faults: none");
}

// An upload goes through a session as a port's bytes do: transcribed, drawn and listed.
TEST(HttpApi, AnUploadPrintsAsAJobOfThePrinter) {
    Served served;
    auto client = served.client();
    const auto posted = client.Post("/api/printers/bar/jobs", kReceipt, "application/octet-stream");
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 201) << posted->body;
    const json job = json::parse(posted->body);
    EXPECT_EQ(job["id"], "bar-1");
    EXPECT_EQ(job["kind"], "http");
    EXPECT_EQ(job["bytes"], kReceipt.size());
    EXPECT_EQ(fileText(served.out() / "bar" / "job-0001.bin"), kReceipt);
    ASSERT_EQ(job["pages"].size(), 1u);
    const auto png = client.Get(job["pages"][0].get<std::string>());
    ASSERT_TRUE(png);
    EXPECT_EQ(png->body, fileText(served.out() / "bar" / "job-0001-01.png"));
}

// The page hears of a job printed over TCP and of a state changed on standard input.
TEST(HttpEvents, AJobAndAStateChangeReachAnOpenStream) {
    Served served;
    auto client = served.client();
    std::string received;
    std::mutex mutex;
    std::condition_variable arrived;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        client.Get("/api/events", [&](const char* data, std::size_t n) {
            {
                std::lock_guard lock(mutex);
                received.append(data, n);
            }
            arrived.notify_all();
            return !done;
        });
    });
    const auto waitFor = [&](const std::string& text, std::chrono::milliseconds deadline) {
        std::unique_lock lock(mutex);
        return arrived.wait_for(lock, deadline,
                                [&] { return received.find(text) != std::string::npos; });
    };
    // The stream is open once a state event comes through it: the drawer goes to and fro
    // until one does.
    bool open = false;
    for (int i = 0; i < 50 && !open; ++i) {
        served.program().say(i % 2 ? "bar: drawer closed\n" : "bar: drawer open\n");
        open = waitFor("event: state\ndata: {\"printer\":\"bar\"", 200ms);
    }
    ASSERT_TRUE(open) << received;
    printOverTcp(served.kitchen, kReceipt);
    EXPECT_TRUE(waitFor("event: job\ndata: {\"id\":\"kitchen-1\"", 10s)) << received;
    done = true;
    served.program().say("bar: lid open\n"); // wakes the stream, which then ends
    client.stop();
    reader.join();
}

// What a raw client gets back: the status line's code, or 0 when nothing came in time.
int rawStatus(std::uint16_t port, const std::string& request) {
    const UniqueFd s = connectTo(port);
    if (::send(s.get(), request.data(), request.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(request.size()))
        return 0;
    pollfd p{s.get(), POLLIN, 0};
    char answer[64] = {};
    if (::poll(&p, 1, 10000) != 1 || ::recv(s.get(), answer, sizeof answer - 1, 0) < 12)
        return 0;
    return std::atoi(answer + 9);
}

TEST(HttpSecurity, WithATokenEveryApiRequestCarriesIt) {
    Served served({"--http-token", "kitchen-secret-42"});
    auto client = served.client();
    const auto without = client.Get("/api/printers");
    ASSERT_TRUE(without);
    EXPECT_EQ(without->status, 401);
    client.set_bearer_token_auth("kitchen-secret-4");
    EXPECT_EQ(client.Get("/api/printers")->status, 401) << "a prefix of the token is not it";
    EXPECT_EQ(client.Post("/api/printers/bar/jobs", kReceipt, "application/octet-stream")->status,
              401);
    client.set_bearer_token_auth("kitchen-secret-42");
    EXPECT_EQ(client.Get("/api/printers")->status, 200);
}

// A page of another site, or one reached through a rebound DNS name, changes nothing.
TEST(HttpSecurity, CrossSiteChangesAndForeignHostsAreRefused) {
    Served served;
    auto client = served.client();
    const std::string self = "http://127.0.0.1:" + std::to_string(served.http);
    const auto crossPatch =
        client.Patch("/api/printers/bar/state", {{"Origin", "http://evil.example"}},
                     R"({"lid": "open"})", "application/json");
    ASSERT_TRUE(crossPatch);
    EXPECT_EQ(crossPatch->status, 403);
    const auto crossPost = client.Post("/api/printers/bar/jobs",
                                       {{"Origin", "http://evil.example"}}, kReceipt, "text/plain");
    ASSERT_TRUE(crossPost);
    EXPECT_EQ(crossPost->status, 403);
    const auto fetchMetadata = client.Post(
        "/api/printers/bar/jobs", {{"Sec-Fetch-Site", "cross-site"}}, kReceipt, "text/plain");
    EXPECT_EQ(fetchMetadata->status, 403);
    // Before the status query below, which is a job of its own once its connection closes.
    EXPECT_FALSE(std::filesystem::exists(served.out() / "bar" / "job-0001.bin"));
    EXPECT_EQ(askOverTcp(served.bar, kLidQuery), *statusByte({}, 2)) << "the lid stayed closed";

    const auto samePage = client.Patch("/api/printers/bar/state", {{"Origin", self}},
                                       R"({"drawer": "open"})", "application/json");
    ASSERT_TRUE(samePage);
    EXPECT_EQ(samePage->status, 200) << "the page's own origin may change the state";

    const std::string rebound =
        "GET /api/printers HTTP/1.1\r\nHost: evil.example:" + std::to_string(served.http) +
        "\r\n\r\n";
    EXPECT_EQ(rawStatus(served.http, rebound), 421);
}

// Files are found by a job's id: nothing of the request's path reaches the file system.
TEST(HttpSecurity, PathsInRequestsNeverReachAFile) {
    Served served;
    std::ofstream(served.out() / "secret.txt") << "SECRET-MARKER";
    std::ofstream(served.out() / "bar" / "secret.txt") << "SECRET-MARKER";
    auto client = served.client();
    ASSERT_EQ(client.Post("/api/printers/bar/jobs", kReceipt, "application/octet-stream")->status,
              201);
    for (const char* path :
         {"/api/jobs/bar-1/../secret.txt", "/api/jobs/bar-1/..%2fsecret.txt",
          "/api/jobs/bar-1/%2e%2e/secret.txt", "/api/jobs/..%2fbar-1/raw.bin",
          "/api/jobs/bar-1/raw.bin/../../secret.txt", "/secret.txt", "/bar/secret.txt",
          "/api/jobs//tmp/secret.txt", "/api/jobs/bar-1/%2Ftmp%2Fsecret.txt",
          "/api/jobs/bar-2/raw.bin", "/api/jobs/bar-1/page-2.png", "/api/jobs/bar-1/page-0.png",
          "/api/jobs/cellar-1/raw.bin", "/api/printers/..%2f..%2fetc/jobs"}) {
        const std::string raw = std::string("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        const UniqueFd s = connectTo(served.http);
        ASSERT_EQ(::send(s.get(), raw.data(), raw.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(raw.size()));
        std::string answer;
        char chunk[4096];
        pollfd p{s.get(), POLLIN, 0};
        while (answer.find("\r\n\r\n") == std::string::npos && ::poll(&p, 1, 10000) == 1) {
            const ssize_t n = ::recv(s.get(), chunk, sizeof chunk, 0);
            if (n <= 0)
                break;
            answer.append(chunk, static_cast<std::size_t>(n));
        }
        const int status = answer.size() > 12 ? std::atoi(answer.c_str() + 9) : 0;
        EXPECT_TRUE(status == 404 || status == 400) << path << ": " << answer.substr(0, 40);
        EXPECT_EQ(answer.find("SECRET-MARKER"), std::string::npos) << path;
    }
}

// The cap is checked on Content-Length: the answer comes, and the connection closes, while
// most of the body was never sent.
TEST(HttpSecurity, AHundredMegabyteUploadIsRefusedBeforeItsBodyIsRead) {
    Served served;
    const UniqueFd s = connectTo(served.http);
    const std::string head = "POST /api/printers/bar/jobs HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                             "Content-Type: application/octet-stream\r\n"
                             "Content-Length: 104857600\r\n\r\n";
    ASSERT_EQ(::send(s.get(), head.data(), head.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(head.size()));
    const std::string start(std::size_t{64} * 1024, '\n');
    ::send(s.get(), start.data(), start.size(), MSG_NOSIGNAL);
    std::string answer;
    char chunk[4096];
    pollfd p{s.get(), POLLIN, 0};
    bool closed = false;
    while (!closed && ::poll(&p, 1, 10000) == 1) {
        const ssize_t n = ::recv(s.get(), chunk, sizeof chunk, 0);
        closed = n <= 0;
        if (n > 0)
            answer.append(chunk, static_cast<std::size_t>(n));
    }
    EXPECT_EQ(answer.substr(0, 12), "HTTP/1.1 413") << answer;
    EXPECT_TRUE(closed) << "the server closes the connection instead of reading 100 MB";
    EXPECT_FALSE(std::filesystem::exists(served.out() / "bar" / "job-0001.bin"));
}

// HTTP clients that connect and say nothing hold threads of the web side only.
TEST(HttpSecurity, TwoHundredIdleConnectionsDoNotHoldUpATcpJob) {
    Served served;
    std::vector<UniqueFd> idle;
    idle.reserve(200);
    for (int i = 0; i < 200; ++i)
        idle.push_back(connectTo(served.http));
    // Half of them begin a request and stop in its middle.
    for (std::size_t i = 0; i < idle.size(); i += 2)
        ::send(idle[i].get(), "GET /api/printers HTTP/1.1\r\nHost: 127", 38, MSG_NOSIGNAL);
    printOverTcp(served.kitchen, kReceipt);
    EXPECT_NE(served.program().lineStartingWith("== job 1 on kitchen tcp"), "");
    EXPECT_EQ(askOverTcp(served.bar, kLidQuery), *statusByte({}, 2));
}

} // namespace
} // namespace vq371::emu::test
