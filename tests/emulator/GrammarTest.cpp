// The parser against its own command table: random well-formed streams built from every row's
// length rule, fed in random slicings, must come apart at exactly the commands they were built
// from, with no parameter byte taken for text.
#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "emulator/protocol/Commands.h"
#include "emulator/protocol/Parser.h"

namespace vq371::emu::test {
namespace {

// What the stream was built of: each piece's offset and length, and the text pieces' bytes.
struct Piece {
    std::size_t offset = 0;
    std::size_t length = 0;
    bool text = false;
    std::string bytes; // text only
    friend bool operator==(const Piece&, const Piece&) = default;
};

void PrintTo(const Piece& p, std::ostream* os) {
    *os << (p.text ? "text '" + p.bytes + "'" : std::string("command")) << " at " << p.offset
        << ", " << p.length << " bytes";
}

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::size_t below(std::size_t n) { return n == 0 ? 0 : rng_() % n; }
    char anyByte() { return static_cast<char>(below(256)); }
    // Counts and sizes are mostly small, so that the declared data stays short.
    char paramByte() { return static_cast<char>(below(2) ? below(4) : below(256)); }

    std::string bytes(std::size_t n) {
        std::string out;
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(anyByte());
        return out;
    }

    // Letters only: printable in every code table, and no command starts with one.
    std::string text() {
        static constexpr std::string_view letters =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        std::string out;
        for (std::size_t i = below(6); i > 0; --i)
            out.push_back(letters[below(letters.size())]);
        return out;
    }

    // A command of `row` with parameters and data as its length rule declares them; empty when
    // no draw kept the declared data short.
    std::string command(const CommandRow& row) {
        std::string out(row.prefix);
        const auto params = [&] {
            std::string p;
            for (std::size_t i = 0; i < row.params.size(); ++i)
                p.push_back(i == 0 ? static_cast<char>(row.first + below(row.last - row.first + 1u))
                                   : paramByte());
            return p;
        };
        switch (row.length) {
        case Length::Fixed:
            return out + params();
        case Length::UntilNul: {
            out += params();
            for (std::size_t i = below(20); i > 0; --i)
                out.push_back(static_cast<char>(0x20 + below(0x5F)));
            return out + '\0';
        }
        case Length::ByteCount: {
            const std::size_t n = below(20);
            return out + params() + static_cast<char>(n) + bytes(n);
        }
        case Length::Counted16: {
            std::string body(row.function.substr(1));
            body += params();
            if (row.data)
                body += bytes(below(20));
            return out + row.function[0] + static_cast<char>(body.size()) + '\0' + body;
        }
        case Length::Computed:
            for (int attempt = 0; attempt < 50; ++attempt) {
                const std::string p = params();
                if (const std::size_t n = row.dataLength(p); n <= 2000)
                    return out + p + bytes(n);
            }
            return {};
        case Length::NulList:
            for (std::size_t i = below(kMaxNulListValues + 1); i > 0; --i)
                out.push_back(static_cast<char>(1 + below(255)));
            return out + '\0';
        case Length::UserChars: {
            const std::size_t y = 1 + below(3), c1 = 32 + below(90), count = 1 + below(3);
            out += static_cast<char>(y);
            out += static_cast<char>(c1);
            out += static_cast<char>(c1 + count - 1);
            for (std::size_t i = 0; i < count; ++i) {
                const std::size_t x = below(13); // up to font A's 12 dots, and past it
                out += static_cast<char>(x) + bytes(x * y);
            }
            return out;
        }
        case Length::NvImages: {
            const std::size_t images = below(3);
            out += static_cast<char>(images);
            for (std::size_t i = 0; i < images; ++i) {
                const std::size_t x = below(3), y = below(3);
                out += std::string{static_cast<char>(x), '\0', static_cast<char>(y), '\0'};
                out += bytes(x * y * 8);
            }
            return out;
        }
        }
        return {};
    }

private:
    std::mt19937 rng_;
};

class Pieces : public EventSink {
public:
    void onEvent(const Event& e) override {
        Piece piece{e.offset, e.length, e.cmd == Cmd::Text, {}};
        if (piece.text)
            piece.bytes = std::string(e.data);
        unknown += e.cmd == Cmd::Unknown;
        seen.push_back(std::move(piece));
    }
    std::vector<Piece> seen;
    std::size_t unknown = 0;
};

TEST(Grammar, RandomCommandsOfTheTableComeApartAsBuiltInEverySlicing) {
    const auto table = commandTable();
    for (unsigned seed = 1; seed <= 24; ++seed) {
        Generator gen(seed);
        std::string stream;
        std::vector<Piece> built;
        for (int i = 0; i < 300; ++i) {
            if (const std::string text = gen.text(); !text.empty()) {
                built.push_back({stream.size(), text.size(), true, text});
                stream += text;
            }
            std::string command;
            while (command.empty())
                command = gen.command(table[gen.below(table.size())]);
            built.push_back({stream.size(), command.size(), false, {}});
            stream += command;
        }
        for (int slicing = 0; slicing < 6; ++slicing) {
            Pieces pieces;
            Parser parser(pieces);
            // The first slicing feeds a byte at a time, the others in random reads.
            for (std::size_t at = 0; at < stream.size();) {
                const std::size_t read = slicing == 0 ? 1 : 1 + gen.below(64);
                parser.feed(std::string_view(stream).substr(at, read));
                at += read;
            }
            parser.finish();
            EXPECT_EQ(pieces.unknown, 0u) << "seed " << seed;
            ASSERT_EQ(pieces.seen, built) << "seed " << seed << ", slicing " << slicing;
        }
    }
}

} // namespace
} // namespace vq371::emu::test
