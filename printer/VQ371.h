// The VQ-371 command set: one pure builder per printer command, nothing sent or kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vq371 {

// 8-bit bytes: command bytes and printable text in code page 1252; 00 is an ordinary byte.
using CommandString = std::string;
// A byte array set byte by byte, with no code page.
using CommandBytes = std::vector<std::uint8_t>;
// UTF-16 text, as the window's controls give and take it.
using Text16 = std::u16string;

class TVQ371 {
public:
    // Text and layout.
    static CommandBytes justify(std::int32_t j);
    static CommandString printMode(const CommandString& texto, const CommandString& bit);
    static CommandString textoNegrito(const Text16& texto);
    static Text16 textoCondensado(const Text16& texto);
    static CommandString modoSublinhado(std::int32_t n);
    static CommandString espacamentoCustom(std::int32_t n);

    // Paper, drawer, logo and page mode.
    static CommandBytes cortePapel();
    static CommandString abreGaveta(std::int32_t pino, std::int32_t pulso);
    static CommandString logoNV(std::int32_t indice);
    static CommandBytes printMemory();
    static CommandBytes desligaModoPagina();

    // Barcodes.
    static CommandBytes setHeightCode(std::int32_t height);
    static CommandBytes setWidthCode(std::int32_t width);
    static CommandString codEAN13(const CommandString& cod);
    static CommandString codUPCA(const CommandString& cod);
    static CommandString codEAN8(const CommandString& cod);
    static CommandString cod128B(const CommandString& cod);
    // Throws ConversionError when a digit pair is not a number.
    static CommandBytes cod128C(const CommandString& cod);

    // QR code: model 2, module size tamanho mod 17, error correction byte 03, store, print.
    static CommandString qrcode(std::int8_t tamanho, const CommandString& texto);

    // Real-time status queries (DLE EOT n) and the decisions read from their answer byte.
    static CommandString getStatusDrawer();
    static CommandString getStatusBotaoFeed();
    static CommandString getStatusTampa();
    static CommandString getStatusPapel();
    static bool statusDrawerOn(std::int32_t status);
    static bool statusBotaoFeedPressed(std::int32_t status);
    static bool statusTampa(std::int32_t status);
    static bool statusPapel(std::int32_t status);
};

} // namespace vq371
