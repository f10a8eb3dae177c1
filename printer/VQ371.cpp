// The VQ-371 command set: every command's bytes built from its parameters.
#include "printer/VQ371.h"

#include <cstring>

#include "printer/CodePage.h"
#include "printer/Conversion.h"

namespace vq371 {
namespace {

// A number placed as a 16-bit character: its low 16 bits become one UTF-16 unit, narrowed.
// Narrowing works unit by unit, so narrowing the unit alone gives the byte that narrowing the whole
// command gives it.
char asChar16(std::int32_t value) {
    return static_cast<char>(narrowUnit(static_cast<char16_t>(static_cast<std::uint32_t>(value))));
}

// A number placed as an 8-bit character: the low 8 bits as one 1252 byte, widened and narrowed back
// (the same byte on 1252).
char asChar8(std::int64_t value) {
    return static_cast<char>(narrowUnit(widenByte(static_cast<std::uint8_t>(value))));
}

// A number placed as a byte: the low 8 bits, no code page.
std::uint8_t asByte(std::int32_t value) {
    return static_cast<std::uint8_t>(value);
}

// The retail barcodes are joined: three header bytes, the data unchanged, one 00 terminator.
CommandString terminated(char symbology, const CommandString& cod) {
    CommandString out(cod.size() + 4, '\0');
    out[0] = 0x1D;
    out[1] = 0x6B;
    out[2] = symbology;
    cod.copy(out.data() + 3, cod.size());
    return out;
}

// One CODE128 command in code set B: 1D 6B 49, count, 7B 42, data. The data is the widened
// `cod` narrowed again, which on 1252 gives back every byte unchanged, so the
// bytes are copied; the count is placed as a 16-bit character.
void appendCode128B(CommandString& out, const char* data, std::size_t len) {
    const char head[] = {0x1D, 0x6B, 0x49, asChar16(static_cast<std::int32_t>(len + 2)),
                         0x7B, 0x42};
    out.append(head, sizeof head);
    out.append(data, len);
}

// Print modes cleared (ESC ! 00), the style `command` switched on with `on`, the text, and the
// style switched off again with 00.
Text16 styleFrame(const Text16& texto, char16_t command, char16_t on) {
    Text16 t;
    t.reserve(texto.size() + 9);
    t += {0x1B, 0x21, 0x00, 0x1B, command, on};
    t += texto;
    t += {0x1B, command, 0x00};
    return t;
}

std::uint8_t pairValue(char a, char b) {
    if (a >= '0' && a <= '9' && b >= '0' && b <= '9')
        return static_cast<std::uint8_t>((a - '0') * 10 + (b - '0'));
    // Anything but two digits goes through the full conversion, which accepts what StrToInt
    // accepts (" 7", "+7", "-1") and raises ConversionError with the pair's text otherwise.
    return asByte(StrToInt(CommandString{a, b}));
}

} // namespace

// ---- text and layout -------------------------------------------------------------

CommandBytes TVQ371::justify(std::int32_t j) {
    return {0x1B, 0x61, asByte(j)};
}

CommandString TVQ371::printMode(const CommandString& texto, const CommandString& bit) {
    CommandString out;
    out.reserve(2 + bit.size() + texto.size());
    out += "\x1B\x21";
    out += bit;
    out += texto;
    return out;
}

CommandString TVQ371::textoNegrito(const Text16& texto) {
    return narrow(styleFrame(texto, 0x47, 0xFF));
}

Text16 TVQ371::textoCondensado(const Text16& texto) {
    return styleFrame(texto, 0x4D, 0x01);
}

CommandString TVQ371::modoSublinhado(std::int32_t n) {
    return {0x1B, 0x2D, asChar16(n)};
}

CommandString TVQ371::espacamentoCustom(std::int32_t n) {
    return {0x1B, 0x33, asChar16(n)};
}

// ---- paper, drawer, logo and page mode -------------------------------------------

CommandBytes TVQ371::cortePapel() {
    return {0x1B, 0x6D};
}

CommandString TVQ371::abreGaveta(std::int32_t pino, std::int32_t pulso) {
    return {0x10, 0x14, 0x01, asChar16(pino), asChar16(pulso)};
}

CommandString TVQ371::logoNV(std::int32_t indice) {
    return {0x1C, 0x70, asChar8(indice), 0x00};
}

CommandBytes TVQ371::printMemory() {
    return {0x1B, 0x0C};
}

CommandBytes TVQ371::desligaModoPagina() {
    return {0x1B, 0x53};
}

// ---- barcodes --------------------------------------------------------------------

CommandBytes TVQ371::setHeightCode(std::int32_t height) {
    return {0x1D, 0x68, asByte(height)};
}

CommandBytes TVQ371::setWidthCode(std::int32_t width) {
    return {0x1D, 0x77, asByte(width)};
}

CommandString TVQ371::codEAN13(const CommandString& cod) {
    return terminated(0x02, cod);
}

CommandString TVQ371::codUPCA(const CommandString& cod) {
    return terminated(0x00, cod);
}

CommandString TVQ371::codEAN8(const CommandString& cod) {
    return terminated(0x03, cod);
}

CommandString TVQ371::cod128B(const CommandString& cod) {
    const std::size_t len = cod.size();
    CommandString out;
    if (len <= 30) {
        out.reserve(len + 6);
        appendCode128B(out, cod.data(), len);
        return out;
    }
    // len / 2 rounded half to even: an odd len gives whichever of its two neighbours is even.
    std::size_t half = len / 2;
    if (len % 2 == 1 && half % 2 == 1)
        ++half;
    out.reserve(len + 12);
    appendCode128B(out, cod.data(), half);
    appendCode128B(out, cod.data() + half, len - half);
    return out;
}

CommandBytes TVQ371::cod128C(const CommandString& cod) {
    if (cod.empty())
        return {};
    const bool odd = cod.size() % 2 == 1;
    const std::size_t pairs = (cod.size() + (odd ? 1 : 0)) / 2;
    CommandBytes out(pairs + 6);
    out[0] = 0x1D;
    out[1] = 0x6B;
    out[2] = 0x49;
    out[3] = static_cast<std::uint8_t>(pairs + 2);
    out[4] = 0x7B;
    out[5] = 0x43;
    // s is cod with a '0' in front when its length is odd; its pair p is (s[2p], s[2p+1]).
    auto at = [&cod, odd](std::size_t k) { return odd ? (k == 0 ? '0' : cod[k - 1]) : cod[k]; };
    for (std::size_t p = 0; p < pairs; ++p)
        out[6 + p] = pairValue(at(2 * p), at(2 * p + 1));
    return out;
}

// ---- QR code ---------------------------------------------------------------------

CommandString TVQ371::qrcode(std::int8_t tamanho, const CommandString& texto) {
    // C++ division truncates, so the remainder keeps the sign of tamanho: a negative size keeps its
    // sign.
    const std::int32_t s = tamanho % 17;
    const std::int64_t l = static_cast<std::int64_t>(texto.size()) + 3;
    const char f65[] = {0x1D, 0x28, 0x6B, 0x04, 0x00, 0x31, 0x41, 0x32, 0x00};  // model 2
    const char f67[] = {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x43, asChar16(s)}; // module size
    const char f69[] = {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x45, 0x03};        // error level 3
    const char f80[] = {0x1D, 0x28, 0x6B, asChar8(l % 256), asChar8(l / 256), 0x31, 0x50, 0x30};
    const char f81[] = {0x1D, 0x28, 0x6B, 0x03, 0x00, 0x31, 0x51, 0x30}; // print
    // One allocation of the exact size; the pieces are copied in at their places (fixed-size
    // copies, which the compiler turns into plain moves).
    CommandString out(41 + texto.size(), '\0');
    char* p = out.data();
    std::memcpy(p, f65, sizeof f65);
    std::memcpy(p += sizeof f65, f67, sizeof f67);
    std::memcpy(p += sizeof f67, f69, sizeof f69);
    std::memcpy(p += sizeof f69, f80, sizeof f80);
    p += sizeof f80;
    texto.copy(p, texto.size());
    std::memcpy(p + texto.size(), f81, sizeof f81);
    return out;
}

// ---- status ----------------------------------------------------------------------

CommandString TVQ371::getStatusDrawer() {
    return {0x10, 0x04, 0x01};
}

CommandString TVQ371::getStatusBotaoFeed() {
    return {0x10, 0x04, 0x02};
}

CommandString TVQ371::getStatusTampa() {
    return {0x10, 0x04, 0x02};
}

CommandString TVQ371::getStatusPapel() {
    return {0x10, 0x04, 0x04};
}

bool TVQ371::statusDrawerOn(std::int32_t status) {
    return status == 0x16;
}

bool TVQ371::statusBotaoFeedPressed(std::int32_t status) {
    return (status & 0x1F) == 0x1A;
}

bool TVQ371::statusTampa(std::int32_t status) {
    return status != 0x36;
}

bool TVQ371::statusPapel(std::int32_t status) {
    return (status & 0x73) != 0x72;
}

} // namespace vq371
