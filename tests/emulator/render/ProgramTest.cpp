// The vq371-emulator program with the renderer: pages written as PNG per cut and job, notes in
// the transcript, logos from files, narrow paper, and the window started offscreen.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "ButtonCases.h"
#include "RenderSupport.h"
#include "console/Samples.h"
#include "emulator/EmulatorProgram.h"
#include "emulator/Options.h"
#include "emulator/render/Png.h"

namespace vq371::test {
namespace {

using namespace std::chrono_literals;
using emu::test::ConsoleSide;
using emu::test::fileText;
using emu::test::Program;
using emu::test::TempDir;

// The program with its standard output read line by line; killed if a test leaves it running.
std::string couponStream() {
    for (const ButtonCase& c : buttonCases())
        if (c.name == "Cupom Fiscal" && c.channel == Channel::Com)
            return c.com.bytes();
    return {};
}

// Written as a console writes a job: open, write, close.
void sendJob(const std::string& port, const std::string& bytes) {
    ConsoleSide(port).write(bytes);
}

// Drives the whole program over a pty on 58 mm paper with logo 1 loaded from a PNG, then checks
// three things: the single page it writes, the transcript line for the Code128 that does not fit,
// and a second job printing that logo.
TEST(EmulatorProgram, WritesEachPageAsPngAndNotesTheTooWideSymbols) {
    TempDir dir;
    const std::string link = (dir.path() / "port").string();
    const auto jobs = dir.path() / "jobs";
    // An 8 by 4 logo with only its top row inked, so the pasted copy in job 2 can be compared dot
    // for dot.
    emu::Image logo(8, 4);
    logo.fill(0, 0, 8, 1, emu::kInk);
    emu::writePng(dir.path() / "logo.png", logo);
    Program program({"--pty", link, "--out", jobs.string(), "--paper", "58", "--logo",
                     "1=" + (dir.path() / "logo.png").string()});
    // The program's first "state: " line is awaited before anything is written to the link; an
    // empty result means no such line came, and the test stops there.
    ASSERT_NE(program.lineStartingWith("state: "), "");

    sendJob(link, couponStream());
    ASSERT_NE(program.lineStartingWith("== job 1 "), "");
    // The line fed after the coupon's cut stays under the cutter: no page of its own.
    EXPECT_EQ(program.lineStartingWith("-- printed"), "-- printed 1 page: job-0001-01.png");
    // On 58 mm paper the page must be 384 dots wide, which is also the printing area named in the
    // transcript's warning below.
    const emu::Image page = emu::readPng(jobs / "job-0001-01.png");
    // The access key's 277 modules would pass the 384-dot paper: left out, as the printers do.
    EXPECT_EQ(page.width, 384);
    // The access key is looked for among the decoded symbols and must be absent; on the default 80
    // mm paper of the capture tests below, the same stream does yield it.
    const std::vector<Symbol> read = readSymbols(page);
    EXPECT_EQ(std::find(read.begin(), read.end(), Symbol("Code128", samples::kCouponAccessKey)),
              read.end());
    EXPECT_FALSE(std::filesystem::exists(jobs / "job-0001-02.png"));

    const std::string transcript = fileText(jobs / "job-0001.txt");
    const auto barcode = transcript.find("GS k 73 — CODE128 set C");
    const auto warning = transcript.find("warning: CODE128 not printed: 554 dots wide, wider than "
                                         "the 384-dot printing area; only its height is fed");
    ASSERT_NE(barcode, std::string::npos) << transcript;
    ASSERT_NE(warning, std::string::npos) << transcript;
    // The warning must open the line right after the barcode's command line, 8 characters in, so
    // it is tied to that command and not to a later one.
    EXPECT_EQ(transcript.find('\n', barcode) + 1 + 8, warning) << "right after its command";

    // FS p 1 '0': the picture, centred as the coupon left the alignment.
    sendJob(link, "\x1cp\x01\x30");
    ASSERT_NE(program.lineStartingWith("== job 2 "), "");
    // The expected page is 384 by 4: the logo's own height with no feed added, and its 8 dots
    // centred at x = (384 - 8) / 2 = 188.
    emu::Image expected(384, 4);
    expected.paste(logo, (384 - 8) / 2, 0);
    EXPECT_EQ(emu::readPng(jobs / "job-0002-01.png"), expected);
    // The transcript of job 2 must not mention a placeholder, so the picture came from the file
    // given with --logo.
    EXPECT_EQ(fileText(jobs / "job-0002.txt").find("placeholder"), std::string::npos);
    EXPECT_EQ(program.stop(), 0);
}

// A captured stream printed without a port: the same pages and transcript as over the pty.
TEST(RenderCapture, PrintsAFileOrStandardInputAndExits) {
    TempDir dir;
    const auto capture = dir.path() / "coupon.bin";
    // One capture file serves both runs, once named on the command line and once as "-" with the
    // file piped to standard input.
    std::ofstream(capture, std::ios::binary) << couponStream();
    const auto fromFile = dir.path() / "file", fromStdin = dir.path() / "stdin";

    EXPECT_EQ(
        emu::test::runToEnd({"--render", capture.string(), "--out", fromFile.string()}).status, 0);
    EXPECT_EQ(emu::test::runToEnd({"--render", "-", "--out", fromStdin.string()}, capture.string())
                  .status,
              0);
    for (const auto& out : {fromFile, fromStdin}) {
        const std::vector<Symbol> read = readSymbols(emu::readPng(out / "job-0001-01.png"));
        EXPECT_NE(std::find(read.begin(), read.end(), Symbol("Code128", samples::kCouponAccessKey)),
                  read.end())
            << out;
        // Each job's .bin holds the bytes received, byte for byte.
        EXPECT_EQ(fileText(out / "job-0001.bin"), couponStream()) << out;
    }
    // The transcript names its source; everything after that line is the same.
    const std::string a = fileText(fromFile / "job-0001.txt"),
                      b = fileText(fromStdin / "job-0001.txt");
    // Both transcripts are compared from their first newline on, since only their opening line
    // differs by source.
    EXPECT_EQ(a.substr(a.find('\n')), b.substr(b.find('\n')));
    EXPECT_NE(a.find("GS ( k fn 80 — QR store"), std::string::npos) << a;
}

// Jobs are numbered on from the highest job number already in the folder. job-0009-notes.txt makes
// the next job 10, while job-x.txt, which has no number, is passed over.
TEST(RenderCapture, SeveralFilesIntoOneFolderKeepEachOthersFiles) {
    TempDir dir;
    const auto coupon = dir.path() / "coupon.bin", text = dir.path() / "text.bin";
    std::ofstream(coupon, std::ios::binary) << couponStream();
    std::ofstream(text, std::ios::binary) << "second\n\x1bi";
    const auto out = dir.path() / "out";
    std::filesystem::create_directories(out);
    std::ofstream(out / "job-0009-notes.txt") << "a file of the operator's"; // numbered on from
    std::ofstream(out / "job-x.txt") << "not a job of ours";

    const auto transcript = dir.path() / "transcript.txt";
    for (const auto& file : {coupon, text})
        ASSERT_EQ(emu::test::runToEnd({"--render", file.string(), "--out", out.string()}).status,
                  0);
    EXPECT_EQ(fileText(out / "job-0010.bin"), couponStream());
    EXPECT_EQ(fileText(out / "job-0011.bin"), "second\n\x1bi");
    EXPECT_TRUE(std::filesystem::exists(out / "job-0010-01.png"));
    // The transcript's header names the job's number and the file it came from.
    EXPECT_NE(fileText(out / "job-0011.txt").find("== job 11 on " + text.string()),
              std::string::npos)
        << fileText(out / "job-0011.txt");
    EXPECT_NE(fileText(out / "job-0011.txt").find("-- printed 1 page: job-0011-01.png"),
              std::string::npos)
        << fileText(out / "job-0011.txt");
    // The operator's file keeps its contents after two runs write into the same folder.
    EXPECT_EQ(fileText(out / "job-0009-notes.txt"), "a file of the operator's");
}

TEST(RenderCapture, RefusesAFileItCannotReadWithAMessage) {
    TempDir dir;
    const auto missing = dir.path() / "missing.bin", errors = dir.path() / "errors.txt";
    // Standard input is /dev/null and standard error goes to errors.txt. An unreadable capture
    // ends the run with status 1.
    EXPECT_EQ(
        emu::test::runToEnd({"--render", missing.string(), "--out", (dir.path() / "out").string()},
                            "/dev/null", errors.string())
            .status,
        1);
    EXPECT_NE(fileText(errors).find("cannot read " + missing.string()), std::string::npos)
        << fileText(errors);
    // A refused file leaves no transcript behind in the output folder.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "out" / "job-0001.txt"));
}

TEST(PrintoutOptions, WidthLogosAndWindow) {
    // --paper is given twice: "58" sets the width and "near-end" sets the paper sensor, each on
    // its own field. Logo paths keep their spaces as written.
    const emu::Options o = emu::parseOptions({"--paper", "58", "--logo", "1=a.png", "--logo",
                                              "255=b c.png", "--paper", "near-end", "--window"});
    EXPECT_EQ(o.paperMm, 58);
    EXPECT_EQ(o.state.paper, emu::Paper::NearEnd); // the sensor keeps its own spelling
    EXPECT_EQ(o.logos, (std::map<std::uint8_t, std::string>{{1, "a.png"}, {255, "b c.png"}}));
    EXPECT_TRUE(o.window);
    // With no arguments the paper is 80 mm and no window is opened.
    EXPECT_EQ(emu::parseOptions({}).paperMm, 80);
    EXPECT_FALSE(emu::parseOptions({}).window);
}

TEST(PrintoutOptions, RefusedWithTheirName) {
    // Each list must throw std::invalid_argument whose message names its first argument. The cases
    // are an unknown width, a logo with no value, no '=', an empty path, a number past 255, and a
    // number that is not one.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--paper", "57"},
                                               {"--logo"},
                                               {"--logo", "1"},
                                               {"--logo", "1="},
                                               {"--logo", "256=a.png"},
                                               {"--logo", "x=a.png"}}) {
        try {
            emu::parseOptions(args);
            // Reached only when parseOptions returned instead of throwing.
            ADD_FAILURE() << args.back() << " accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(args.front()), std::string::npos) << e.what();
        }
    }
}

TEST(EmulatorProgram, RefusesAMissingLogoAndAnUnknownWidth) {
    TempDir dir;
    Program missing({"--pty", (dir.path() / "port").string(), "--logo",
                     "2=" + (dir.path() / "none.png").string()});
    // A logo file that does not exist and an unknown paper width end the program with different
    // statuses, 1 and 2.
    EXPECT_EQ(missing.exitStatus(), 1);
    Program width({"--paper", "57"});
    EXPECT_EQ(width.exitStatus(), 2);
}

TEST(EmulatorProgram, HelpOffersTheWindowAndItRunsOffscreen) {
    Program help({"--help"});
    EXPECT_NE(help.lineStartingWith("  --window"), "");
    EXPECT_EQ(help.exitStatus(), 0);

    TempDir dir;
    const std::string link = (dir.path() / "port").string();
    // QT_QPA_PLATFORM=offscreen lets the window start with no display. Without --out the printed
    // line names no file.
    Program program({"--pty", link, "--window"}, {"QT_QPA_PLATFORM=offscreen"});
    ASSERT_NE(program.lineStartingWith("state: "), "");
    sendJob(link, couponStream());
    EXPECT_EQ(program.lineStartingWith("-- printed"), "-- printed 1 page");
    EXPECT_EQ(program.stop(), 0);
}

// Started from the desktop's menu on a path another emulator serves: the reason is shown in a
// message as well as on standard error, and a stop signal still ends the program.
TEST(EmulatorProgram, InAWindowARefusedPathIsShownAndAStopSignalStillEndsIt) {
    TempDir dir;
    const std::string link = (dir.path() / "port").string();
    // The first instance takes the link; the second, asking for the same path, must refuse it.
    Program first({"--pty", link});
    ASSERT_NE(first.lineStartingWith("vq371-emulator: serving "), "");
    const auto errors = dir.path() / "stderr";
    Program second({"--pty", link, "--window"}, {"QT_QPA_PLATFORM=offscreen"}, errors.string());
    const auto shown = [&] { return fileText(errors).find("(pid ") != std::string::npos; };
    // Standard error is polled every 10 ms for up to 10 s until the refusal text containing "(pid
    // " appears.
    for (const auto deadline = std::chrono::steady_clock::now() + 10s;
         !shown() && std::chrono::steady_clock::now() < deadline;)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(shown()) << fileText(errors);
    ::kill(second.pid(), SIGTERM);
    EXPECT_EQ(second.exitStatusWithin(10s), 1);
    EXPECT_EQ(first.stop(), 0);
}

} // namespace
} // namespace vq371::test
