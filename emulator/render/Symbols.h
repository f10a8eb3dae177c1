// The symbols the printer draws from data: EAN-13, EAN-8, UPC-A and CODE128 bars, QR modules.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "printer/Symbologies.h"

namespace vq371::emu {

// Modules from left to right, true for a bar. On failure modules is empty and error says why
// the printer refuses the data.
struct Barcode {
    std::vector<bool> modules;
    std::string error;
};

// The symbologies our own encoder draws: UPC-A, EAN-13, EAN-8 and CODE128 (data led by {A, {B
// or {C). Retail data may leave out the check digit, which is then computed; a check digit
// that is sent must be right. Any other symbology is refused.
bool hasOwnEncoder(Symbology symbology);
Barcode encodeBarcode(Symbology symbology, std::string_view data);

enum class QrLevel : std::uint8_t { L, M, Q, H };

// A model 2 QR code of exactly these bytes, size x size modules, row after row.
struct QrCode {
    int size = 0;
    std::vector<bool> modules;
    std::string error;
};

QrCode encodeQr(std::string_view data, QrLevel level);

} // namespace vq371::emu
