// The program as a POS team's tests run it: the JSON job record, golden pages with their diff
// picture, the same files from two runs, a free port announced first, --strict, --exit-after.
#include <gtest/gtest.h>

#include <png.h>
#include <sys/socket.h>

#include <nlohmann/json.hpp>

#include <regex>

#include "emulator/EmulatorProgram.h"
#include "emulator/Support.h"

namespace vq371::emu::test {
namespace {

namespace fs = std::filesystem;

const fs::path kFixtures = VQ371_FIXTURES;

nlohmann::json readJson(const fs::path& file) {
    return nlohmann::json::parse(fileText(file));
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

int render(const fs::path& stream, const fs::path& out, std::vector<std::string> more = {},
           const fs::path& stderrFile = "/dev/null") {
    std::vector<std::string> args = {"--render", stream.string(), "--out", out.string()};
    args.insert(args.end(), more.begin(), more.end());
    return runToEnd(args, "/dev/null", stderrFile).status;
}

// Three bytes a dot, read with libpng's simplified API.
struct Rgb {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> dots;
    const std::uint8_t* at(int x, int y) const {
        return &dots[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)) *
                     3];
    }
};

Rgb readRgb(const fs::path& file) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, file.c_str()))
        throw std::runtime_error("cannot read " + file.string());
    image.format = PNG_FORMAT_RGB;
    Rgb rgb{static_cast<int>(image.width), static_cast<int>(image.height),
            std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    if (!png_image_finish_read(&image, nullptr, rgb.dots.data(), 0, nullptr))
        throw std::runtime_error("cannot read " + file.string());
    return rgb;
}

std::uint16_t portOf(const std::string& listening) {
    return static_cast<std::uint16_t>(std::stoi(listening.substr(listening.rfind(':') + 1)));
}

TEST(JobRecordProgram, OneChangedByteFailsTheGoldenWithADiffCoveringIt) {
    TempDir dir;
    const fs::path golden = dir.path() / "golden", stream = kFixtures / "ntp-receipt.bin";
    // No golden yet: a failure that says how to make one.
    const fs::path firstErr = dir.path() / "first.err";
    EXPECT_EQ(render(stream, dir.path() / "first", {"--expect", golden.string()}, firstErr), 1);
    EXPECT_NE(fileText(firstErr).find("run with --update-expected"), std::string::npos);
    ASSERT_EQ(
        render(stream, dir.path() / "first", {"--expect", golden.string(), "--update-expected"}),
        0);
    ASSERT_TRUE(fs::exists(golden / "page-01.png"));
    EXPECT_EQ(render(stream, dir.path() / "same", {"--expect", golden.string()}), 0);

    // "Fonte B" becomes "FoXte B": one character of font B in a line of its own.
    std::string bytes = fileText(stream);
    const std::size_t at = bytes.find("Fonte B");
    ASSERT_NE(at, std::string::npos);
    bytes[at + 2] = 'X';
    writeBytes(dir.path() / "changed.bin", bytes);
    const fs::path out = dir.path() / "changed", err = dir.path() / "changed.err";
    EXPECT_EQ(render(dir.path() / "changed.bin", out, {"--expect", golden.string()}, err), 1);

    // The run's record says where the changed character was printed.
    const nlohmann::json record = readJson(out / "job-0001.json");
    nlohmann::json run;
    for (const auto& item : record["items"])
        if (item["type"] == "text" && item["text"] == "FoXte B")
            run = item;
    ASSERT_FALSE(run.is_null()) << record["items"].dump();
    const int charWidth = run["width"].get<int>() / 7;
    const int changedLeft = run["x"].get<int>() + 2 * charWidth;
    const int changedRight = changedLeft + charWidth - 1;
    const int changedTop = run["y"].get<int>(),
              changedBottom = changedTop + run["height"].get<int>() - 1;

    std::smatch m;
    const std::string report = fileText(err);
    ASSERT_TRUE(std::regex_search(
        report, m,
        std::regex(
            R"(job-0001-01\.png: (\d+) dots differ from .*page-01\.png in x (\d+)-(\d+), y (\d+)-(\d+))")))
        << report;
    const int left = std::stoi(m[2]), right = std::stoi(m[3]), top = std::stoi(m[4]),
              bottom = std::stoi(m[5]);
    EXPECT_GT(std::stoi(m[1]), 0);
    // Inside the changed character's cell, and nothing outside it.
    EXPECT_GE(left, changedLeft);
    EXPECT_LE(right, changedRight);
    EXPECT_GE(top, changedTop);
    EXPECT_LE(bottom, changedBottom);

    // The picture: red and blue only inside the box, both present, grey elsewhere.
    const Rgb diff = readRgb(out / "job-0001-01.diff.png");
    std::size_t red = 0, blue = 0, outside = 0, differing = 0;
    for (int y = 0; y < diff.height; ++y)
        for (int x = 0; x < diff.width; ++x) {
            const std::uint8_t* d = diff.at(x, y);
            const bool isRed = d[0] > 200 && d[1] < 50 && d[2] < 50;
            const bool isBlue = d[2] > 200 && d[0] < 50 && d[1] < 50;
            if (!isRed && !isBlue) {
                EXPECT_TRUE(d[0] == d[1] && d[1] == d[2]) << "not grey at " << x << "," << y;
                continue;
            }
            ++differing;
            red += isRed;
            blue += isBlue;
            outside += x < left || x > right || y < top || y > bottom;
        }
    EXPECT_GT(red, 0u);
    EXPECT_GT(blue, 0u);
    EXPECT_EQ(outside, 0u);
    EXPECT_EQ(std::to_string(differing), std::string(m[1]));

    // Within a tolerance as large as the difference, the page matches.
    EXPECT_EQ(render(dir.path() / "changed.bin", dir.path() / "tolerated",
                     {"--expect", golden.string(), "--tolerance", std::string(m[1])}),
              0);
}

TEST(JobRecordProgram, TwoProcessesWriteTheSameFiles) {
    for (const char* fixture : {"rpe-receipt.bin", "rpe-symbols.bin", "ntp-receipt.bin"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        ASSERT_EQ(render(kFixtures / fixture, dir.path() / "a"), 0);
        ASSERT_EQ(render(kFixtures / fixture, dir.path() / "b"), 0);
        std::size_t compared = 0;
        for (const auto& entry : fs::directory_iterator(dir.path() / "a")) {
            const fs::path twin = dir.path() / "b" / entry.path().filename();
            ASSERT_TRUE(fs::exists(twin)) << twin;
            EXPECT_EQ(fileText(entry.path()), fileText(twin)) << entry.path().filename();
            ++compared;
        }
        EXPECT_GE(compared, 4u); // transcript, bytes, record and at least one page
        // Nothing of the run's place or time: the folder's name is not inside.
        EXPECT_EQ(fileText(dir.path() / "a" / "job-0001.json").find(dir.path().string()),
                  std::string::npos);
    }
}

TEST(JobRecordProgram, StrictFailsOnAnUnknownByteOrAWarning) {
    TempDir dir;
    const struct {
        const char* name;
        std::string bytes;
        const char* line; // expected on stderr
    } cases[] = {
        {"unknown", std::string("Total\n\x1b\x7e") + "ok\n", "UNKNOWN 1b 7e"},
        {"warning", "\x1d\x77\x09", "warning: module width 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path stream = dir.path() / (std::string(c.name) + ".bin");
        writeBytes(stream, c.bytes);
        const fs::path err = dir.path() / (std::string(c.name) + ".err");
        EXPECT_EQ(render(stream, dir.path() / c.name, {"--strict"}, err), 2);
        EXPECT_NE(fileText(err).find(c.line), std::string::npos) << fileText(err);
        EXPECT_EQ(render(stream, dir.path() / c.name), 0);
    }
    writeBytes(dir.path() / "clean.bin", "\x1b@Total 29,40\n");
    EXPECT_EQ(render(dir.path() / "clean.bin", dir.path() / "clean", {"--strict"}), 0);
}

TEST(JobRecordProgram, EmulatorsOnPortZeroAnnounceDifferentPortsFirst) {
    TempDir dir;
    Program first({"--listen", "127.0.0.1:0", "--pty", (dir.path() / "pty").string()});
    Program second({"--listen", "127.0.0.1:0"});
    const std::string a = first.lineStartingWith(""), b = second.lineStartingWith("");
    const std::regex announced(R"(listening on 127\.0\.0\.1:\d+)");
    EXPECT_TRUE(std::regex_match(a, announced)) << a;
    EXPECT_TRUE(std::regex_match(b, announced)) << b;
    EXPECT_NE(portOf(a), portOf(b));
}

TEST(JobRecordProgram, ExitAfterOneJobEndsTheRunWithItsRecordWritten) {
    TempDir dir;
    const fs::path out = dir.path() / "jobs";
    Program program(
        {"--listen", "127.0.0.1:0", "--out", out.string(), "--exit-after", "1", "--timeout", "60"});
    const std::string listening = program.lineStartingWith("listening on ");
    ASSERT_NE(listening, "");
    {
        const UniqueFd socket = connectTo(portOf(listening));
        const std::string sent = std::string("\x1b@TOTAL 29,40\n\x1dV") + '\0'; // GS V 0
        ASSERT_EQ(::write(socket.get(), sent.data(), sent.size()),
                  static_cast<ssize_t>(sent.size()));
    }
    EXPECT_EQ(program.exitStatus(), 0);
    const nlohmann::json record = readJson(out / "job-0001.json");
    EXPECT_EQ(record["port"], "tcp");
    EXPECT_EQ(record["items"][0]["text"], "TOTAL 29,40");
    EXPECT_EQ(record["items"][1]["type"], "cut");
    EXPECT_EQ(record["items"][1]["kind"], "full");
}

TEST(JobRecordProgram, TimeoutBeforeTheJobsAskedForFails) {
    TempDir dir;
    Program program({"--listen", "127.0.0.1:0", "--exit-after", "1", "--timeout", "1"});
    EXPECT_EQ(program.exitStatus(), 1);
    Program plain({"--listen", "127.0.0.1:0", "--timeout", "1"});
    EXPECT_EQ(plain.exitStatus(), 0);
}

} // namespace
} // namespace vq371::emu::test
