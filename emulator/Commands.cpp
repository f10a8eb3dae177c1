// The VQ-371 commands the emulator knows.
#include "emulator/Commands.h"

#include <array>

namespace vq371::emu {

namespace {

using L = Length;

constexpr std::array kCommands = {
    CommandRow{"\n", "LF", Cmd::LineFeed, L::Fixed},
    CommandRow{"\r", "CR", Cmd::CarriageReturn, L::Fixed},
    CommandRow{"\x1b@", "ESC @", Cmd::Initialize, L::Fixed},
    CommandRow{"\x1b"
               "a",
               "ESC a", Cmd::Justify, L::Fixed, "n"},
    CommandRow{"\x1b!", "ESC !", Cmd::PrintMode, L::Fixed, "n"},
    CommandRow{"\x1bG", "ESC G", Cmd::DoubleStrike, L::Fixed, "n"},
    CommandRow{"\x1bM", "ESC M", Cmd::Font, L::Fixed, "n"},
    CommandRow{"\x1b-", "ESC -", Cmd::Underline, L::Fixed, "n"},
    CommandRow{"\x1b"
               "3",
               "ESC 3", Cmd::LineSpacing, L::Fixed, "n"},
    CommandRow{"\x1bi", "ESC i", Cmd::FullCut, L::Fixed},
    CommandRow{"\x1bm", "ESC m", Cmd::PartialCut, L::Fixed},
    CommandRow{"\x1b\x0c", "ESC FF", Cmd::PrintPage, L::Fixed},
    CommandRow{"\x1bS", "ESC S", Cmd::StandardMode, L::Fixed},
    CommandRow{"\x10\x14\x01", "DLE DC4 1", Cmd::DrawerPulse, L::Fixed, "mt"},
    CommandRow{"\x10\x04", "DLE EOT", Cmd::StatusQuery, L::Fixed, "n", 1, 4},
    CommandRow{"\x1dr", "GS r", Cmd::TransmitStatus, L::Fixed, "n"},
    CommandRow{"\x1dI", "GS I", Cmd::PrinterInfo, L::Fixed, "n"},
    CommandRow{"\x1d"
               "a",
               "GS a", Cmd::AutomaticStatus, L::Fixed, "n"},
    CommandRow{"\x1cp", "FS p", Cmd::NvLogo, L::Fixed, "nm"},
    CommandRow{"\x1dh", "GS h", Cmd::BarcodeHeight, L::Fixed, "n"},
    CommandRow{"\x1dw", "GS w", Cmd::BarcodeWidth, L::Fixed, "n"},
    CommandRow{"\x1dk", "GS k", Cmd::Barcode, L::UntilNul, "m", 0, 6},
    CommandRow{"\x1dk", "GS k", Cmd::Barcode, L::ByteCount, "m", 65, 73},
    CommandRow{"\x1d(", "GS ( k fn 65", Cmd::QrModel, L::Counted16, "nm", 0, 0xFF, "k1A"},
    CommandRow{"\x1d(", "GS ( k fn 67", Cmd::QrModuleSize, L::Counted16, "n", 0, 0xFF, "k1C"},
    CommandRow{"\x1d(", "GS ( k fn 69", Cmd::QrErrorCorrection, L::Counted16, "n", 0, 0xFF, "k1E"},
    CommandRow{"\x1d(", "GS ( k fn 80", Cmd::QrStore, L::Counted16, "m", 0, 0xFF, "k1P", true},
    CommandRow{"\x1d(", "GS ( k fn 81", Cmd::QrPrint, L::Counted16, "m", 0, 0xFF, "k1Q"},
};

} // namespace

std::span<const CommandRow> commandTable() {
    return kCommands;
}

} // namespace vq371::emu
