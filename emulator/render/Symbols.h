// The symbols the printer draws from data: EAN-13, EAN-8, UPC-A and CODE128 bars, QR modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vq371::emu {

// Modules from left to right, true for a bar. On failure modules is empty and error says why
// the printer refuses the data.
struct Barcode {
    std::vector<bool> modules;
    std::string error;
};

// GS k m with its data: m 0/65 UPC-A, 2/67 EAN-13, 3/68 EAN-8, 73 CODE128 (data led by {A, {B
// or {C). Retail data may leave out the check digit, which is then computed; a check digit
// that is sent must be right.
Barcode encodeBarcode(std::uint8_t m, std::string_view data);

enum class QrLevel : std::uint8_t { L, M, Q, H };

// A model 2 QR code of exactly these bytes, size x size modules, row after row.
struct QrCode {
    int size = 0;
    std::vector<bool> modules;
    std::string error;
};

QrCode encodeQr(std::string_view data, QrLevel level);

} // namespace vq371::emu
