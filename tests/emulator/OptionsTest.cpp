// The emulator program's command line and its control lines.
#include <fstream>
#include <ostream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "emulator/Options.h"

namespace vq371::emu {
namespace {

Options parse(const std::vector<std::string>& args) {
    return parseOptions(args);
}

TEST(Options, ServeAPtyAtTheDefaultLinkWhenNoPortIsNamed) {
    const Options o = parse({});
    ASSERT_EQ(o.printers.size(), 1u);
    EXPECT_EQ(o.printers[0].name, "default");
    EXPECT_EQ(o.printers[0].ptyLink, kDefaultPtyLink);
    EXPECT_FALSE(o.printers[0].listen);
}

TEST(Options, TakeBothPortsWithOrWithoutTheirValues) {
    Options o = parse({"--pty", "--listen", "--out", "jobs"});
    ASSERT_EQ(o.printers.size(), 1u);
    EXPECT_EQ(o.printers[0].ptyLink, kDefaultPtyLink);
    ASSERT_TRUE(o.printers[0].listen);
    EXPECT_EQ(o.printers[0].listen->host, "127.0.0.1");
    EXPECT_EQ(o.printers[0].listen->port, 9100);
    EXPECT_EQ(o.outDir, "jobs");

    o = parse({"--listen", "[::1]:0", "--pty", "/tmp/p"});
    EXPECT_EQ(o.printers[0].listen->host, "::1");
    EXPECT_EQ(o.printers[0].listen->port, 0);
    EXPECT_EQ(o.printers[0].ptyLink, "/tmp/p");
}

TEST(Options, TakeTheChecksForAutomatedTests) {
    Options o = parse({"--listen", "127.0.0.1:0", "--out", "jobs", "--expect", "golden",
                       "--tolerance", "12", "--update-expected", "--strict", "--exit-after", "3",
                       "--timeout", "60", "--no-json"});
    EXPECT_EQ(o.expect, "golden");
    EXPECT_EQ(o.tolerance, 12u);
    EXPECT_TRUE(o.updateExpected);
    EXPECT_TRUE(o.strict);
    EXPECT_EQ(o.exitAfter, 3u);
    EXPECT_EQ(o.timeoutS, 60);
    EXPECT_FALSE(o.json);
    o = parse({"--pty"});
    EXPECT_TRUE(o.json) << "the record is written unless --no-json";
    EXPECT_FALSE(o.strict);
    EXPECT_EQ(o.exitAfter, 0u);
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
    EXPECT_EQ(o.printers.at(0).ptyLink, std::nullopt) << "a TCP port alone serves no pty";

    o = parse({"--render", "-", "--out", "pages"});
    EXPECT_EQ(o.render, "-");
    EXPECT_TRUE(o.printers.empty());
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

INSTANTIATE_TEST_SUITE_P(
    Args, OptionsRejected,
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
        {"expect_without_out", {"--expect", "golden", "--render", "a.bin"}},
        {"update_without_expect", {"--update-expected", "--out", "o"}},
        {"tolerance_negative", {"--tolerance", "-1"}},
        {"exit_after_zero", {"--exit-after", "0"}},
        {"timeout_not_a_number", {"--timeout", "soon"}},
        {"out_after_without_length", {"--paper", "out-after"}},
        {"out_after_not_a_length", {"--paper", "out-after", "far"}},
        {"open_after_for_the_drawer", {"--drawer", "open-after", "5"}},
        {"printer_bad_name", {"--printer", "../x:listen=127.0.0.1:0"}},
        {"printer_unknown_key", {"--printer", "bar:colour=red"}},
        {"printer_without_port", {"--printer", "bar:paper=58"}},
        {"printer_paper_width", {"--printer", "bar:pty=/tmp/b,paper=57"}},
        {"printer_no_such_table", {"--printer", "bar:pty=/tmp/b,table=6"}},
        {"printer_not_a_pair", {"--printer", "bar:pty"}},
        {"printer_twice", {"--printer", "bar:pty=/tmp/b", "--printer", "bar:pty=/tmp/c"}},
        {"printer_same_pty", {"--printer", "bar:pty=/tmp/b", "--printer", "tap:pty=/tmp/b"}},
        {"config_missing", {"--config", "/nonexistent/printers.json"}},
        {"table_unknown", {"--table", "7"}},
        {"kanji_unknown", {"--kanji", "shift-jis"}},
        {"kanji_without_value", {"--kanji"}},
        {"printer_no_such_kanji", {"--printer", "bar:pty=/tmp/b,kanji=gbk"}},
        {"http_beyond_loopback", {"--http", "0.0.0.0:9180", "--out", "o"}},
        {"http_without_out", {"--http"}},
        {"http_token_file_missing", {"--http-token-file", "/nonexistent"}},
        {"window_with_two_printers",
         {"--window", "--pty", "/tmp/a", "--printer", "bar:pty=/tmp/b"}},
    }),
    [](const auto& row) { return row.param.name; });

// Named printers take the defaults of --paper, --table and --kanji, and their keys override
// them; the single-printer options add the printer named "default" before them.
TEST(PrinterOptions, KeysOverrideTheDefaultsAndTheSinglePrinterComesFirst) {
    const Options o =
        parse({"--printer", "kitchen:listen=127.0.0.1:9101,paper=80,table=17,kanji=jis", "--paper",
               "58", "--table", "0", "--kanji", "big5", "--listen", "127.0.0.1:0", "--printer",
               "bar:pty=/tmp/bar"});
    ASSERT_EQ(o.printers.size(), 3u);
    EXPECT_EQ(o.printers[0].name, "default");
    EXPECT_EQ(o.printers[0].paperMm, 58);
    EXPECT_EQ(o.printers[0].codeTable, CodeTable::Pc437);
    EXPECT_EQ(o.printers[0].kanji, Encoding::Big5);
    EXPECT_EQ(o.printers[1].name, "kitchen");
    EXPECT_EQ(o.printers[1].listen->port, 9101);
    EXPECT_EQ(o.printers[1].paperMm, 80);
    EXPECT_EQ(o.printers[1].codeTable, CodeTable::Pc866);
    EXPECT_EQ(o.printers[1].kanji, Encoding::Jis);
    EXPECT_EQ(o.printers[1].ptyLink, std::nullopt);
    EXPECT_EQ(o.printers[2].name, "bar");
    EXPECT_EQ(o.printers[2].paperMm, 58);
    EXPECT_EQ(o.printers[2].ptyLink, "/tmp/bar");
    EXPECT_EQ(o.printers[2].kanji, Encoding::Big5);
    EXPECT_FALSE(o.printers[2].listen);
}

TEST(PrinterOptions, AConfigurationFileTakesTheSameKeysAsStringsOrNumbers) {
    const PrinterOptions defaults;
    const auto printers = parseConfig(R"({"printers": [
        {"name": "till", "listen": "127.0.0.1:0", "paper": 58, "table": "2", "kanji": "ks-c-5601"},
        {"name": "bar", "pty": "/tmp/bar"}]})",
                                      defaults);
    ASSERT_EQ(printers.size(), 2u);
    EXPECT_EQ(printers[0].name, "till");
    EXPECT_EQ(printers[0].paperMm, 58);
    EXPECT_EQ(printers[0].codeTable, CodeTable::Pc850);
    EXPECT_EQ(printers[0].kanji, Encoding::KsC5601);
    EXPECT_EQ(printers[1].kanji, Encoding::Jis);
    EXPECT_EQ(printers[1].ptyLink, "/tmp/bar");
    EXPECT_EQ(printers[1].paperMm, 80);
    for (const char* bad : {"[]", R"({"printers": [{"listen": "127.0.0.1:0"}]})",
                            R"({"printers": [{"name": "a", "paper": true}]})",
                            R"({"printers": [], "extra": 1})", R"({"printers": [)"})
        EXPECT_THROW(parseConfig(bad, defaults), std::invalid_argument) << bad;
}

TEST(HttpOptions, LoopbackByDefaultAndATokenBeyondIt) {
    Options o = parse({"--http", "--out", "o"});
    ASSERT_TRUE(o.http);
    EXPECT_EQ(o.http->host, "127.0.0.1");
    EXPECT_EQ(o.http->port, kDefaultHttpPort);
    EXPECT_EQ(o.httpToken, "");
    o = parse({"--http", "0.0.0.0:8080", "--http-token", "s3cret", "--out", "o"});
    EXPECT_EQ(o.http->port, 8080);
    EXPECT_EQ(o.httpToken, "s3cret");
    EXPECT_FALSE(parse({}).http);
}

// --paper is the roll's width and the paper sensor's state: a bad value names both forms.
TEST(PaperOption, ABadValueNamesTheWidthsAndTheStates) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--paper", "low"}, {"--paper", "57"}, {"--paper"}}) {
        try {
            parse(args);
            ADD_FAILURE() << ::testing::PrintToString(args) << " accepted";
        } catch (const std::invalid_argument& e) {
            const std::string text = e.what();
            for (const char* form : {"--paper", "80 or 58", "ok, near-end or out"})
                EXPECT_NE(text.find(form), std::string::npos) << text;
        }
    }
}

TEST(PtyOptions, ReplaceTakesThePathOverAndKeepsTheDefaultPath) {
    EXPECT_FALSE(parse({}).replace);
    const Options o = parse({"--replace"});
    EXPECT_TRUE(o.replace);
    EXPECT_EQ(o.printers.at(0).ptyLink, kDefaultPtyLink);
    EXPECT_EQ(parse({"--pty", "/tmp/other", "--replace"}).printers.at(0).ptyLink, "/tmp/other");
}

// Every option --help offers is described in the manual (where a dash is written \-).
TEST(Usage, EveryOptionOfTheHelpIsInTheManual) {
    std::ifstream file(VQ371_EMULATOR_MAN_PAGE);
    std::ostringstream text;
    text << file.rdbuf();
    std::string manual = text.str();
    ASSERT_NE(manual, "");
    for (std::size_t at; (at = manual.find("\\-")) != std::string::npos;)
        manual.replace(at, 2, "-");
    const std::regex option("--[a-z][a-z-]*");
    const std::string usage = kUsage;
    int seen = 0;
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
         it != std::sregex_iterator(); ++it, ++seen)
        EXPECT_NE(manual.find(it->str()), std::string::npos) << it->str();
    EXPECT_GT(seen, 20);
}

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
