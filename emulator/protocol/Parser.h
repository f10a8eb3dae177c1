// A push parser of the VQ-371 command set: bytes in as they arrive, events out as they complete.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/protocol/Commands.h"
#include "emulator/protocol/Event.h"
#include "printer/CodeTables.h"

namespace vq371::emu {

struct PrefixNode;

// Takes bytes in any slicing (a command split over two reads parses the same) and knows the
// length of every command of commandTable(), so an unknown sequence is reported once and parsing
// stays in step. What it holds is bounded: a text run is reported in pieces of kMaxTextRun
// bytes, a command's data past kMaxCommandData is skipped. Real-time commands (DLE EOT,
// DLE DC4) are recognised at command boundaries only: a real printer also obeys them inside
// another command's data, which the console never sends.
class Parser {
public:
    static constexpr std::size_t kMaxTextRun = 4096;

    // powerOnTable: the code table the printer starts with and ESC @ returns to.
    explicit Parser(EventSink& sink, CodeTable powerOnTable = CodeTable::Wpc1252);

    void feed(std::string_view bytes);
    // The writer went away: reports the pending text run, and a command cut short as unknown.
    void finish();
    // Bytes taken so far: the offset the next byte will have.
    std::size_t offset() const { return offset_; }

private:
    enum class State : std::uint8_t {
        Idle,
        Prefix,    // some bytes of a prefix
        Select,    // the first parameter, which picks among rows sharing the prefix
        Params,    // the rest of row_'s parameters
        UntilNul,  // data up to NUL
        CountByte, // the n of a ByteCount row
        Head,      // x pL pH of a GS ( x command
        Data,      // need_ bytes of counted data or body
        NulList,   // values up to NUL
        CharWidth, // the x of ESC &'s next character
        ImageHead, // xL xH yL yH of FS q's next image
    };

    void step(std::uint8_t byte);
    void prefixMatched();
    void paramsDone();
    void dataDone();
    void completeCounted16();
    void emit(const CommandRow& row, std::string_view params, std::string_view data);
    void unknown(bool incomplete = false);
    void flushText();
    void trackEncoding(Cmd cmd, std::uint8_t n, std::uint8_t m);
    void begin(std::uint8_t byte);
    const CommandRow* bareRow() const;

    EventSink& sink_;
    const PrefixNode* tree_; // the command table's prefixes
    const CodeTable powerOnTable_;
    const std::array<bool, 256>* printable_; // the bytes printed as characters in the encoding
    CodeTable table_;                        // the encoding's parts, as the style keeps them
    bool kanji_ = false;
    bool utf8_ = false;
    State state_ = State::Idle;
    std::size_t offset_ = 0;          // of the byte being taken
    std::size_t start_ = 0;           // of the pending command
    std::string bytes_;               // the pending command so far, its data up to the cap
    std::size_t skipped_ = 0;         // data bytes past the cap
    std::uint16_t node_ = 0;          // the prefix trie's node reached
    const CommandRow* row_ = nullptr; // the row being read
    std::size_t paramsAt_ = 0;        // where row_'s parameters start in bytes_
    std::size_t need_ = 0;            // bytes still due in Params, Head or Data
    std::size_t dataAt_ = 0;          // where the data starts in bytes_
    std::size_t keep_ = 0;            // data kept up to this many bytes of bytes_
    std::size_t charsLeft_ = 0;       // ESC &, FS q: characters or images still to come
    Event event_;                     // the one reported last
    std::size_t textStart_ = 0;
    std::string text_;
};

} // namespace vq371::emu
