// Streams a buggy program could send the virtual printer: its memory stays bounded, it says what
// it dropped, and it still answers a status query afterwards.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <random>

#include "EmulatorProgram.h"
#include "Support.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;

constexpr long kMemoryLimitKb = 200L * 1024;

// A sanitizer's shadow memory (and quarantine) adds its own hundreds of megabytes: the limit holds
// for the program as built normally, and the sanitizer build checks the rest.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMemoryMeasured = false;
#else
constexpr bool kMemoryMeasured = true;
#endif

std::string lineFeedFlood() {
    return "\x1b"
           "3\xff" +
           std::string(4u << 20, '\n');
}

std::string endlessText() {
    return std::string(16u << 20, 'A') + "\n";
}

std::string randomBytes() {
    std::mt19937 random(371);
    std::string bytes(4u << 20, '\0');
    for (char& b : bytes)
        b = static_cast<char>(random() & 0xFF);
    return bytes;
}

// The largest sizes the commands can declare: QR data of 64 KB, the widest barcode at the
// widest module, a stored QR code printed again and again.
std::string hugeDeclaredSizes() {
    using namespace std::string_literals;
    const std::string one = "\x1d(k\xff\xff"
                            "1P0"s +
                            std::string(65532, '7') +
                            "\x1d(k\x03\x00"
                            "1Q0"s +
                            "\x1dw\x06\x1dkI\xff{B"s + std::string(253, 'Z') + "\x1dh\xff"s;
    std::string all;
    for (int i = 0; i < 40; ++i)
        all += one;
    return all;
}

// Images and stored symbols at the largest sizes they can declare: graphics stored again and
// again, PDF417 data of 64 KB, NV graphics under new keys, and at the end a raster image of 4 GB
// that never comes.
std::string hugeImagesAndSymbols() {
    using namespace std::string_literals;
    const std::string one = "\x1d(L\xff\xff"
                            "0p0\x01\x01"
                            "1\x00\x10\x00\x10"s +
                            std::string(65525, '\xff') +
                            "\x1d(L\x02\x00"
                            "02"s +
                            "\x1d(k\xff\xff"
                            "0P0"s +
                            std::string(65532, 'P') +
                            "\x1d(k\x03\x00"
                            "0Q0"s;
    std::string all;
    for (int i = 0; i < 40; ++i) {
        // NV graphics of 4096 x 120 dots under a new key each time: past the store's cap.
        const std::string nv = "0C0K"s + static_cast<char>(i) +
                               "\x01\x00\x10\x78\x00"
                               "1"s +
                               std::string(std::size_t{512} * 120, '\x0f');
        all += one;
        all += "\x1d(L"s + static_cast<char>(nv.size() & 0xFF) + static_cast<char>(nv.size() >> 8);
        all += nv;
    }
    return all +
           "\x1d"
           "8L\xff\xff\xff\xff"
           "0p"s +
           std::string(1u << 20, '\x55') + "\x1dv0\x00\xff\xff\xff\xff"s +
           std::string(4u << 20, '\xaa');
}

struct HostileCase {
    std::string name;
    std::function<std::string()> stream;
    std::string note; // a note the job's transcript must hold
};

void PrintTo(const HostileCase& row, std::ostream* os) {
    *os << row.name;
}

class HostileStream : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileStream, IsPrintedWithinTheMemoryLimitAndNoted) {
    TempDir dir;
    const auto capture = dir.path() / "capture.bin";
    std::ofstream(capture, std::ios::binary) << GetParam().stream();
    const auto out = dir.path() / "out";

    const Finished run = runToEnd({"--render", capture.string(), "--out", out.string()});
    EXPECT_EQ(run.status, 0);
    if (kMemoryMeasured) {
        EXPECT_LT(run.maxResidentKb, kMemoryLimitKb);
    }
    EXPECT_NE(fileText(out / "job-0001.txt").find(GetParam().note), std::string::npos)
        << GetParam().note;
}

INSTANTIATE_TEST_SUITE_P(
    Streams, HostileStream,
    ::testing::Values(
        HostileCase{"line_feeds_at_the_tallest_spacing", lineFeedFlood,
                    "the most one page holds: printing goes on on a new page"},
        HostileCase{"sixteen_megabytes_of_text", endlessText, "pages printed but not kept"},
        HostileCase{"random_bytes", randomBytes, "more lines not kept: the transcript passed"},
        HostileCase{"huge_declared_sizes", hugeDeclaredSizes,
                    "dots not printed: wider than 4096 dots"},
        HostileCase{"huge_images_and_symbols", hugeImagesAndSymbols,
                    "UNKNOWN 1D 38 4C FF FF FF FF"}),
    [](const auto& row) { return row.param.name; });

// The same flood over the terminal, then the console's status query.
TEST(HostileStreamOnThePty, LeavesThePrinterAnsweringStatusQueries) {
    TempDir dir;
    const std::string link = (dir.path() / "port").string();
    Program program({"--pty", link, "--out", (dir.path() / "out").string()});
    ASSERT_NE(program.lineStartingWith("state: "), "");
    ConsoleSide port(link);
    port.write(lineFeedFlood() + randomBytes());
    port.write("\x10\x04\x01");
    // Only the answer counts: the random bytes may have made the printer say more before.
    std::optional<std::uint8_t> answer;
    do
        answer = port.readByte(10s);
    while (answer && *answer != 0x16);
    EXPECT_EQ(answer, 0x16);
    if (kMemoryMeasured) {
        EXPECT_LT(peakResidentKb(program.pid()), kMemoryLimitKb);
    }
}

} // namespace
} // namespace vq371::emu::test
