// The vq371-emulator program as an operator runs it: both ports, control lines on stdin,
// transcript files, and a clean stop on SIGTERM.
#include <gtest/gtest.h>

#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>

#include "ConsoleJobs.h"
#include "EmulatorProgram.h"
#include "Support.h"
#include "emulator/device/PrinterState.h"
#include "printer/VQ371.h"

namespace vq371::emu::test {
namespace {

using namespace std::chrono_literals;

std::uint8_t askPaper(const std::string& port) {
    ConsoleSide link(port);
    link.write(TVQ371::getStatusPapel());
    return link.readByte(10s).value_or(0);
}

TEST(EmulatorProgram, ServesBothPortsTakesControlLinesAndStopsCleanly) {
    TempDir dir;
    const std::string link = (dir.path() / "port").string();
    Program program({"--pty", link, "--listen", "127.0.0.1:0", "--out",
                     (dir.path() / "jobs").string(), "--paper", "out"});

    const std::string listening = program.lineStartingWith("listening on ");
    ASSERT_NE(listening, "");
    EXPECT_NE(program.lineStartingWith("vq371-emulator: serving /dev/pts/"), "");
    const auto port =
        static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
    EXPECT_EQ(program.lineStartingWith("state: "),
              "state: drawer closed, lid closed, paper out, feed released; faults: none");

    EXPECT_EQ(askPaper(link), 0x72);
    EXPECT_EQ(program.lineStartingWith("== job 1 on " + link),
              "== job 1 on " + link + ": 3 bytes, 0 unknown ==");
    program.say("paper ok\n");
    EXPECT_EQ(program.lineStartingWith("state: "),
              "state: drawer closed, lid closed, paper ok, feed released; faults: none");
    EXPECT_EQ(askPaper(link), 0x12);
    ASSERT_NE(program.lineStartingWith("== job 2 "), "");
    program.say("paper soggy\n");
    EXPECT_NE(program.lineStartingWith("error: paper is ok, near-end or out"), "");

    const auto jobs = samples::consoleJobs();
    const std::string& document = jobs.front().bytes;
    {
        const UniqueFd s = connectTo(port);
        ASSERT_EQ(::send(s.get(), document.data(), document.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(document.size()));
    }
    EXPECT_EQ(program.lineStartingWith("== job 3 "),
              "== job 3 on tcp 127.0.0.1:" + std::to_string(port) + ": " +
                  std::to_string(document.size()) + " bytes, 0 unknown ==");

    EXPECT_EQ(program.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_EQ(fileText(dir.path() / "jobs" / "job-0003.bin"), document);
    const std::string transcript = fileText(dir.path() / "jobs" / "job-0003.txt");
    EXPECT_NE(transcript.find(at(0, "ESC a 1 — centre")), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("TEXT 'Exemplo texto Normal'"), std::string::npos) << transcript;
    EXPECT_NE(fileText(dir.path() / "jobs" / "job-0001.txt").find("DLE EOT 4 → answered 72"),
              std::string::npos);
}

void printOverTcp(std::uint16_t port, const std::string& job) {
    const UniqueFd s = connectTo(port);
    ASSERT_EQ(::send(s.get(), job.data(), job.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(job.size()));
}

std::uint16_t portOf(const std::string& listening) {
    return static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
}

// A PNG's width and height, from its header.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::filesystem::path& file) {
    const std::string png = fileText(file);
    if (png.size() < 24)
        return {0, 0};
    const auto be32 = [&png](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i)
            v = v << 8 | static_cast<std::uint8_t>(png[at + i]);
        return v;
    };
    return {be32(16), be32(20)};
}

// Two printers in one process: each has its own state, paper width, code table, Kanji encoding
// and folder.
TEST(EmulatorProgram, TwoPrintersKeepTheirOwnStatePaperTableAndJobs) {
    TempDir dir;
    Program program({"--printer", "kitchen:listen=127.0.0.1:0,paper=58,table=17,kanji=gb18030",
                     "--printer", "bar:listen=127.0.0.1:0", "--out", dir.path().string()});
    const std::string kitchenListens = program.lineStartingWith("kitchen: listening on ");
    const std::string barListens = program.lineStartingWith("bar: listening on ");
    ASSERT_NE(kitchenListens, "");
    ASSERT_NE(barListens, "");
    const std::uint16_t kitchen = portOf(kitchenListens), bar = portOf(barListens);
    ASSERT_NE(program.lineStartingWith("state: bar: "), "") << "the states at start";

    program.say("kitchen: lid open\n");
    EXPECT_EQ(program.lineStartingWith("state: kitchen: "),
              "state: kitchen: drawer closed, lid open, paper ok, feed released; faults: none");
    const std::string lidQuery("\x10\x04\x02", 3);
    EXPECT_EQ(askOverTcp(kitchen, lidQuery), *statusByte({.lidOpen = true}, 2));
    EXPECT_EQ(askOverTcp(bar, lidQuery), *statusByte({}, 2)) << "the bar's lid stays closed";
    program.say("lid closed\n");
    EXPECT_NE(program.lineStartingWith("error: start the line with the printer's name"), "");
    program.say("kitchen: lid closed\n");
    ASSERT_NE(program.lineStartingWith("state: kitchen: "), "");

    // 40 characters of font A fill 480 dots: one line on 80 mm paper, two on 58 mm. Then 中文 in
    // GB18030, after an FS C that only a Japanese model obeys.
    const std::string job = "\x80" + std::string(39, 'X') + "\n\x1c\x43\x01\x1c&\xd6\xd0\xce\xc4\n";
    printOverTcp(kitchen, job);
    ASSERT_NE(program.lineStartingWith("== job 2 on kitchen tcp "), "");
    printOverTcp(bar, job);
    ASSERT_NE(program.lineStartingWith("== job 2 on bar tcp "), "");
    EXPECT_EQ(program.stop(), 0);

    const auto kitchenPage = pngSize(dir.path() / "kitchen" / "job-0002-01.png");
    const auto barPage = pngSize(dir.path() / "bar" / "job-0002-01.png");
    EXPECT_EQ(kitchenPage.first, 384u);
    EXPECT_EQ(barPage.first, 576u);
    EXPECT_GT(kitchenPage.second, barPage.second) << "the line wraps on the narrow roll";
    // Byte 80 is the Cyrillic A of PC866 and the euro sign of WPC1252.
    const std::string kitchenText = fileText(dir.path() / "kitchen" / "job-0002.txt");
    const std::string barText = fileText(dir.path() / "bar" / "job-0002.txt");
    EXPECT_NE(kitchenText.find("TEXT '\xD0\x90XXX"), std::string::npos) << kitchenText;
    EXPECT_NE(barText.find("TEXT '\xE2\x82\xACXXX"), std::string::npos) << barText;
    EXPECT_NE(kitchenText.find("FS C 1 — ignored: this printer's Kanji mode is GB18030"),
              std::string::npos)
        << kitchenText;
    EXPECT_NE(kitchenText.find("TEXT '中文' [GB18030]"), std::string::npos) << kitchenText;
    EXPECT_NE(barText.find("FS C 1 — Kanji code system Shift-JIS"), std::string::npos) << barText;
    // The record takes its text from the receipt's layout: the renderer read the same table.
    const std::string kitchenRecord = fileText(dir.path() / "kitchen" / "job-0002.json");
    EXPECT_NE(kitchenRecord.find("\"\xD0\x90XXX"), std::string::npos) << kitchenRecord;
    EXPECT_NE(kitchenRecord.find("\"中文\""), std::string::npos) << kitchenRecord;
    EXPECT_NE(fileText(dir.path() / "bar" / "job-0002.json").find("\"\xE2\x82\xACXXX"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "job-0001.txt"))
        << "named printers write into folders of their own";
}

TEST(EmulatorProgram, RefusesABadOptionInOneLineAndPointsToHelp) {
    TempDir dir;
    const auto errors = dir.path() / "stderr";
    Program program({"--paper", "soggy"}, {}, errors.string());
    EXPECT_EQ(program.exitStatus(), 2);
    EXPECT_EQ(fileText(errors), "vq371-emulator: --paper takes the roll's width (80 or 58) or the "
                                "paper's state (ok, near-end or out), not 'soggy'\n"
                                "Try 'vq371-emulator --help' for more information.\n");
}

TEST(EmulatorProgram, RefusesABadPrinterOrConfigurationWithItsReason) {
    TempDir dir;
    const auto config = dir.path() / "printers.json";
    std::ofstream(config)
        << R"({"printers": [{"name": "bar", "listen": "127.0.0.1:0", "paper": 57}]})";
    const auto errors = dir.path() / "stderr";
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--printer", "bar:listen=127.0.0.1:0,speed=9"},
         "vq371-emulator: printer bar: unknown key 'speed' (keys: listen, pty, paper, table, "
         "kanji, forward)\n"},
        {{"--printer", "bar:listen=127.0.0.1:0,kanji=sjis"},
         "vq371-emulator: printer bar: kanji is one of jis, gb18030, big5, ks-c-5601, not "
         "'sjis'\n"},
        {{"--kanji", "euc-kr"},
         "vq371-emulator: --kanji is one of jis, gb18030, big5, ks-c-5601, not 'euc-kr'\n"},
        {{"--config", config.string()},
         "vq371-emulator: --config " + config.string() +
             ": printer bar: paper is 80 or 58 (mm), not '57'\n"},
    };
    for (const auto& [args, message] : cases) {
        Program program(args, {}, errors.string());
        EXPECT_EQ(program.exitStatus(), 2);
        EXPECT_EQ(fileText(errors),
                  message + "Try 'vq371-emulator --help' for more information.\n");
    }
}

// The emulator serving a pty link, as the console sees it through the link.
std::string servedDevice(const std::string& link) {
    std::error_code error;
    return std::filesystem::read_symlink(link, error).string();
}

TEST(PtyLinkOwner, ASecondEmulatorIsRefusedWithThePidOfTheFirstUnlessItReplacesIt) {
    TempDir dir;
    const std::string link = (dir.path() / "vq371").string();
    Program first({"--pty", link});
    const std::string serving = first.lineStartingWith("vq371-emulator: serving ");
    ASSERT_NE(serving, "");
    const std::string firstDevice = servedDevice(link);
    ASSERT_NE(firstDevice, "");

    const auto errors = dir.path() / "stderr";
    Program refused({"--pty", link}, {}, errors.string());
    EXPECT_EQ(refused.exitStatusWithin(10s), 1);
    const std::string message = fileText(errors);
    EXPECT_NE(message.find(link + " is served by another vq371-emulator (pid " +
                           std::to_string(first.pid()) + ")"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("--pty PATH"), std::string::npos) << message;
    EXPECT_NE(message.find("--replace"), std::string::npos) << message;
    EXPECT_EQ(servedDevice(link), firstDevice);
    EXPECT_EQ(askPaper(link), 0x12); // the first still answers through the link

    Program second({"--pty", link, "--replace"});
    ASSERT_NE(second.lineStartingWith("vq371-emulator: serving "), "");
    const std::string secondDevice = servedDevice(link);
    EXPECT_NE(secondDevice, firstDevice);
    // The first leaves a link that is no longer its own, and its lock file that is no longer
    // its own either: the second still holds the path.
    EXPECT_EQ(first.stop(), 0);
    EXPECT_EQ(servedDevice(link), secondDevice);
    EXPECT_EQ(askPaper(link), 0x12);
    Program third({"--pty", link}, {}, errors.string());
    EXPECT_EQ(third.exitStatusWithin(10s), 1);
    EXPECT_NE(fileText(errors).find("(pid " + std::to_string(second.pid()) + ")"),
              std::string::npos)
        << fileText(errors);

    EXPECT_EQ(second.stop(), 0);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
    EXPECT_FALSE(std::filesystem::exists(link + ".lock"));
}

TEST(PtyLinkOwner, ALinkLeftByAKilledEmulatorIsTakenOverSilently) {
    TempDir dir;
    const std::string link = (dir.path() / "vq371").string();
    Program killed({"--pty", link});
    ASSERT_NE(killed.lineStartingWith("vq371-emulator: serving "), "");
    const std::string stale = servedDevice(link);
    ::kill(killed.pid(), SIGKILL);
    killed.exitStatus();
    ASSERT_EQ(servedDevice(link), stale); // left behind, pointing at a pty nobody serves

    const auto errors = dir.path() / "stderr";
    Program next({"--pty", link}, {}, errors.string());
    ASSERT_NE(next.lineStartingWith("vq371-emulator: serving "), "");
    EXPECT_EQ(askPaper(link), 0x12);
    EXPECT_EQ(next.stop(), 0);
    EXPECT_EQ(fileText(errors), "");
}

} // namespace
} // namespace vq371::emu::test
