// The program as a POS developer runs it to see a receipt stopped by the paper running out
// mid-way: the status that comes back, and the rest printed once paper is loaded.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include <string>

#include "EmulatorProgram.h"
#include "Support.h"
#include "printer/VQ371.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;

class Connection {
public:
    explicit Connection(std::uint16_t port) : fd_(connectTo(port)) {}
    void send(std::string_view bytes) const {
        ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    // count bytes back from the printer, or fewer if they do not come in time.
    std::string read(std::size_t count) const {
        std::string bytes;
        pollfd p{fd_.get(), POLLIN, 0};
        char byte = 0;
        while (bytes.size() < count && ::poll(&p, 1, 10000) == 1 &&
               ::recv(fd_.get(), &byte, 1, 0) == 1)
            bytes += byte;
        return bytes;
    }
    void close() { fd_.reset(); }

private:
    UniqueFd fd_;
};

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

TEST(StoppedPrinter, PaperRunningOutStopsAReceiptMidWayAndTheRestPrintsOnceLoaded) {
    TempDir dir;
    Program program({"--listen", "127.0.0.1:0", "--out", dir.path().string()});
    const std::string listening = program.lineStartingWith("listening on ");
    ASSERT_NE(listening, "");
    Connection pos(
        static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1))));
    ASSERT_NE(program.lineStartingWith("state: "), ""); // as it starts
    program.say("paper out-after 50\n");
    EXPECT_EQ(program.lineStartingWith("state: "),
              "state: drawer closed, lid closed, paper ok, feed released; faults: paper "
              "out-after 50");

    std::string receipt = bytes({0x1d, 0x61, 0x0f}); // GS a: every status group
    for (int line = 1; line <= 40; ++line)
        receipt += "Item " + std::to_string(line) + " of a long receipt\n";
    receipt += bytes({0x1d, 0x56, 0x01}); // GS V 1: partial cut
    pos.send(receipt);
    EXPECT_EQ(pos.read(4), bytes({0x14, 0, 0, 0})) << "on-line when enabled";
    EXPECT_EQ(pos.read(4), bytes({0x1c, 0, 0x0f, 0})) << "off-line, paper out, mid-receipt";
    pos.send(TVQ371::getStatusPapel());
    EXPECT_EQ(pos.read(1), "\x72") << "answered at once while stopped";
    program.say("state\n");
    EXPECT_EQ(program.lineStartingWith("state: "),
              "state: drawer closed, lid closed, paper out, feed released; faults: none");

    program.say("paper ok\n");
    EXPECT_EQ(pos.read(4), bytes({0x14, 0, 0, 0}));
    pos.close();
    ASSERT_NE(program.lineStartingWith("== job 1 "), "");
    EXPECT_EQ(program.lineStartingWith("-- printed "), "-- printed 1 page: job-0001-01.png");
    EXPECT_EQ(fileText(dir.path() / "job-0001.bin"), receipt + TVQ371::getStatusPapel());

    // The transcript shows where the printer stopped: after about 50 mm of lines, before the
    // end of the receipt; every line printed in the end.
    const std::string transcript = fileText(dir.path() / "job-0001.txt");
    const auto stopped = transcript.find("the printer stopped: the paper is out");
    const auto goesOn = transcript.find("the printer goes on");
    ASSERT_NE(stopped, std::string::npos) << transcript;
    EXPECT_LT(transcript.find("Item 8 of"), stopped) << transcript;
    EXPECT_GT(transcript.find("Item 30 of"), stopped) << transcript;
    EXPECT_GT(goesOn, stopped) << transcript;
    EXPECT_NE(transcript.find("Item 40 of"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("GS V 1"), std::string::npos) << transcript;
    EXPECT_EQ(program.stop(), 0);
}

} // namespace
} // namespace vq371::emu::test
