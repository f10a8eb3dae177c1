// The command set the virtual printer knows, as one table: adding a command is one row here (and
// a Cmd for it), plus its description in the transcript and its drawing on paper where it has
// more to show than its name and parameters.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "emulator/protocol/Event.h"

namespace vq371::emu {

// How the parser finds where a command ends, after its prefix.
enum class Length : std::uint8_t {
    Fixed,     // the parameter bytes, nothing more
    UntilNul,  // the parameter bytes, then data of printable ASCII up to a NUL
    ByteCount, // the parameter bytes, then one byte n, then n data bytes
    // GS ( x pL pH and a body of pL + 256 pH bytes: `function` (x and the body's leading
    // bytes) picks the row, the parameter bytes follow it, then the data when `data` is set.
    // An unknown GS ( x is skipped whole all the same.
    Counted16,
    // The parameter bytes, then as many data bytes as the row's dataLength computes from them
    // (an image's width times its height, a 32-bit count).
    Computed,
    // Values up to a NUL, at most kMaxNulListValues: a value past them ends the command and is
    // parsed afresh (ESC D tab stops).
    NulList,
    // ESC & y c1 c2: for each character c1 to c2, a width x and y * x data bytes.
    UserChars,
    // FS q n: n images, each xL xH yL yH and x * y * 8 data bytes.
    NvImages,
};

inline constexpr std::size_t kMaxNulListValues = 32;

struct CommandRow {
    std::string_view prefix; // the bytes that name the command; no prefix starts another's
    std::string_view name;   // "ESC a", "GS ( k fn 80": the transcript's default description
    Cmd cmd;
    Length length;
    // One letter per parameter byte, in order, saying which of the event's n, m, t it fills
    // ('-' for a byte that fills none).
    std::string_view params = {};
    // Rows that share a prefix are told apart by their first parameter byte's range.
    std::uint8_t first = 0x00, last = 0xFF;
    // Counted16 only: x and the body's leading bytes; empty on a family's last row, which
    // takes every function of the family the rows before it do not name.
    std::string_view function = {};
    bool data = false; // Counted16 only: data follows the parameters
    // Computed only: the data length the parameter bytes declare.
    std::size_t (*dataLength)(std::string_view params) = nullptr;
    // The command's bytes past this many (prefix and parameters included) are skipped, not kept.
    std::size_t keep = 16384;
    // Cmd::Listed: what the command does on the printers that have it, for the transcript.
    std::string_view what = {};
};

std::span<const CommandRow> commandTable();

// A command's bytes past this many are skipped, never stored; the event reports the declared
// data length. Far more than any symbol holds (a QR code at most 7089 digits).
inline constexpr std::size_t kMaxCommandData = 16384;

// Image data kept: a full-width image of the widest paper (576 dots, 72 bytes a row) at the
// height cap of 2400 rows, in two colours. A longer image is skipped past this and refused.
inline constexpr std::size_t kMaxImageData = std::size_t{2} * 72 * 2400;
// An image command's bytes kept: its data and the bytes before it.
inline constexpr std::size_t kMaxImageCommand = kMaxImageData + 32;

} // namespace vq371::emu
