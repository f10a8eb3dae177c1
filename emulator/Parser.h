// A push parser of the VQ-371 command set: bytes in as they arrive, events out as they complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "emulator/Event.h"

namespace vq371::emu {

// Takes bytes in any slicing (a command split over two reads parses the same) and knows the
// length of every command, so an unknown sequence is reported once and parsing stays in step.
// Real-time commands (DLE EOT, DLE DC4) are recognised at command boundaries only: a real
// printer also obeys them inside another command's data, which the console never sends.
class Parser {
public:
    explicit Parser(EventSink& sink) : sink_(sink) {}

    void feed(std::string_view bytes);
    // The writer went away: reports the pending text run, and a command cut short as unknown.
    void finish();
    // Bytes taken so far: the offset the next byte will have.
    std::size_t offset() const { return offset_; }

private:
    enum class State : std::uint8_t {
        Idle,
        Esc,
        Gs,
        Fs,
        Dle,
        Params,       // fixed parameter bytes of cmd_
        DrawerFn,     // DLE DC4 fn
        BarcodeKind,  // GS k m
        BarcodeNul,   // data up to NUL
        BarcodeCount, // the n of the counted form
        Counted,      // n data bytes of a barcode or pL pH bytes of GS ( x
        ParenFn,      // GS ( x
        ParenLength,  // pL pH
    };

    void step(std::uint8_t byte);
    void begin(std::uint8_t byte, State state);
    void expect(Cmd cmd, std::size_t params);
    void complete();
    void completeParen();
    void emit(Cmd cmd, std::string_view data = {}, std::uint8_t n = 0, std::uint8_t m = 0,
              std::uint8_t t = 0);
    void unknown(bool incomplete = false);
    void flushText();

    EventSink& sink_;
    State state_ = State::Idle;
    std::size_t offset_ = 0; // of the byte being taken
    std::size_t start_ = 0;  // of the pending command
    std::string bytes_;      // the pending command so far
    Cmd cmd_ = Cmd::Unknown; // what the pending Params or Counted bytes complete
    std::size_t need_ = 0;   // bytes still due in Params or Counted
    std::size_t textStart_ = 0;
    std::string text_;
};

} // namespace vq371::emu
