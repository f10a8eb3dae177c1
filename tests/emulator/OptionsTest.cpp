// The emulator program's command line and its control lines.
#include <ostream>

#include <gtest/gtest.h>

#include "emulator/Options.h"

namespace vq371::emu {
namespace {

Options parse(const std::vector<std::string>& args) {
    return parseOptions(args);
}

TEST(Options, ServeAPtyAtTheDefaultLinkWhenNoPortIsNamed) {
    const Options o = parse({});
    EXPECT_EQ(o.ptyLink, kDefaultPtyLink);
    EXPECT_FALSE(o.listen);
}

TEST(Options, TakeBothPortsWithOrWithoutTheirValues) {
    Options o = parse({"--pty", "--listen", "--out", "jobs"});
    EXPECT_EQ(o.ptyLink, kDefaultPtyLink);
    ASSERT_TRUE(o.listen);
    EXPECT_EQ(o.listen->host, "127.0.0.1");
    EXPECT_EQ(o.listen->port, 9100);
    EXPECT_EQ(o.outDir, "jobs");

    o = parse({"--listen", "[::1]:0", "--pty", "/tmp/p"});
    EXPECT_EQ(o.listen->host, "::1");
    EXPECT_EQ(o.listen->port, 0);
    EXPECT_EQ(o.ptyLink, "/tmp/p");
}

TEST(Options, SetTheStateAndTheFaults) {
    const Options o = parse({"--drawer", "open", "--lid", "open", "--paper", "near-end", "--feed",
                             "pressed", "--no-answer", "--answer-delay", "600", "--extra-bytes",
                             "2", "--hangup-after", "100"});
    EXPECT_TRUE(o.state.drawerOpen);
    EXPECT_TRUE(o.state.lidOpen);
    EXPECT_EQ(o.state.paper, Paper::NearEnd);
    EXPECT_TRUE(o.state.feedPressed);
    EXPECT_TRUE(o.faults.noAnswer);
    EXPECT_EQ(o.faults.answerDelayMs, 600);
    EXPECT_EQ(o.faults.extraBytes, 2);
    EXPECT_EQ(o.faults.hangupAfter, 100);
    EXPECT_EQ(o.faults.paperOutAfterMm, -1);
    EXPECT_EQ(o.faults.lidOpenAfterMm, -1);
}

TEST(Options, StopThePrinterAfterSoMuchPaper) {
    Options o =
        parse({"--paper", "out-after", "50", "--cover", "open-after", "120", "--paper", "58"});
    EXPECT_EQ(o.faults.paperOutAfterMm, 50);
    EXPECT_EQ(o.faults.lidOpenAfterMm, 120);
    EXPECT_EQ(o.paperMm, 58);
    EXPECT_EQ(o.state.paper, Paper::Ok);
    o = parse({"--cover", "open", "--lid", "open-after", "0"});
    EXPECT_TRUE(o.state.lidOpen);
    EXPECT_EQ(o.faults.lidOpenAfterMm, 0);
}

TEST(Options, TakeTheLineSpeedTheIdleTimeoutAndAStreamToRender) {
    Options o = parse({"--baud", "9600", "--buffer", "1024", "--listen", "--idle-timeout", "3"});
    EXPECT_EQ(o.baud, 9600);
    EXPECT_EQ(o.bufferBytes, 1024u);
    EXPECT_EQ(o.idleTimeoutS, 3);
    EXPECT_EQ(o.ptyLink, std::nullopt) << "a TCP port alone serves no pty";

    o = parse({"--render", "-", "--out", "pages"});
    EXPECT_EQ(o.render, "-");
    EXPECT_EQ(o.ptyLink, std::nullopt);
    EXPECT_FALSE(o.listen);
    EXPECT_EQ(parse({}).baud, 0) << "bytes are taken at once unless a speed is given";
    EXPECT_EQ(parse({}).idleTimeoutS, 15);
}

struct BadArgs {
    std::string name;
    std::vector<std::string> args;
};

// Test names and messages show the row's name, not its bytes.
void PrintTo(const BadArgs& row, std::ostream* os) {
    *os << row.name;
}

class OptionsRejected : public ::testing::TestWithParam<BadArgs> {};

TEST_P(OptionsRejected, WithAMessageNamingTheOption) {
    try {
        parse(GetParam().args);
        FAIL() << "accepted";
    } catch (const std::invalid_argument& e) {
        const std::string& first = GetParam().args.front();
        EXPECT_NE(std::string(e.what()).find(first.substr(2)), std::string::npos) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Args, OptionsRejected,
                         ::testing::ValuesIn(std::vector<BadArgs>{
                             {"unknown_option", {"--colour", "red"}},
                             {"drawer_value", {"--drawer", "ajar"}},
                             {"paper_value", {"--paper", "low"}},
                             {"missing_value", {"--lid"}},
                             {"delay_not_a_number", {"--answer-delay", "5x"}},
                             {"delay_negative", {"--answer-delay", "-5"}},
                             {"extra_bytes_too_many", {"--extra-bytes", "70000"}},
                             {"listen_without_port", {"--listen", "localhost"}},
                             {"listen_port_too_high", {"--listen", "127.0.0.1:65536"}},
                             {"out_without_directory", {"--out"}},
                             {"render_without_file", {"--render"}},
                             {"render_with_a_port", {"--render", "job.bin", "--pty"}},
                             {"idle_timeout_zero", {"--idle-timeout", "0"}},
                             {"baud_not_a_number", {"--baud", "fast"}},
                             {"buffer_too_small", {"--buffer", "8"}},
                             {"out_after_without_length", {"--paper", "out-after"}},
                             {"out_after_not_a_length", {"--paper", "out-after", "far"}},
                             {"open_after_for_the_drawer", {"--drawer", "open-after", "5"}},
                         }),
                         [](const auto& row) { return row.param.name; });

TEST(ControlLines, ChangeOneSettingEach) {
    PrinterState s;
    Faults f;
    applyControl("lid open", s, f);
    applyControl("  paper   out \r", s, f);
    applyControl("no-answer", s, f);
    applyControl("hangup-after 5", s, f);
    EXPECT_EQ(describeSettings(s, f), "drawer closed, lid open, paper out, feed released; "
                                      "faults: no-answer hangup-after 5");
    applyControl("no-answer off", s, f);
    applyControl("hangup-after never", s, f);
    applyControl("lid closed", s, f);
    EXPECT_EQ(describeSettings(s, f),
              "drawer closed, lid closed, paper out, feed released; faults: none");
    applyControl("paper out-after 50", s, f);
    applyControl("cover open-after 20", s, f);
    applyControl("cover open", s, f);
    EXPECT_EQ(describeSettings(s, f), "drawer closed, lid open, paper out, feed released; "
                                      "faults: paper out-after 50 lid open-after 20");
    applyControl("paper out-after never", s, f);
    applyControl("lid open-after off", s, f);
    EXPECT_EQ(describeSettings(s, f),
              "drawer closed, lid open, paper out, feed released; faults: none");
}

// The distances count paper from the moment they are set, strike once, and change the state as
// a control line would.
TEST(ControlLines, PaperOutAfterStrikesOnceTheDistanceIsFed) {
    Controls controls({}, {.paperOutAfterMm = 10});
    EXPECT_TRUE(controls.paperFed(79));
    EXPECT_FALSE(controls.paperFed(1)) << "10 mm is 80 dots";
    EXPECT_EQ(controls.state().paper, Paper::Out);
    EXPECT_EQ(controls.faults().paperOutAfterMm, -1);
    controls.setState({});
    EXPECT_TRUE(controls.paperFed(1000)) << "struck once";
    controls.setFaults({.lidOpenAfterMm = 1});
    EXPECT_FALSE(controls.paperFed(8));
    EXPECT_TRUE(controls.state().lidOpen);
}

TEST(ControlLines, RejectWhatTheyDoNotKnow) {
    PrinterState s;
    Faults f;
    for (const char* line : {"", "lid", "lid open now", "colour red", "feed maybe",
                             "paper out-after", "paper out-after 5 mm", "feed open-after 5"})
        EXPECT_THROW(applyControl(line, s, f), std::invalid_argument) << "'" << line << "'";
    EXPECT_EQ(describeSettings(s, f),
              "drawer closed, lid closed, paper ok, feed released; faults: none");
}

} // namespace
} // namespace vq371::emu
