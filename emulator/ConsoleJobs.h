// Every job the console's buttons send on the COM channel, built with the command set, for the
// emulator's tests and benchmarks (not part of the emulator core).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "printer/CodePage.h"
#include "printer/VQ371.h"

namespace vq371::emu::samples {

struct ConsoleJob {
    std::string name;
    std::string bytes;
};

inline std::string str(const CommandBytes& b) {
    return std::string(b.begin(), b.end());
}
inline std::string line(const std::string& piece) {
    return piece + "\r\n";
}
inline std::string cond(const char16_t* text) {
    return narrow(TVQ371::textoCondensado(text));
}
inline std::string bold(const char16_t* text) {
    return TVQ371::textoNegrito(text);
}
inline std::string feed() {
    return std::string(13, '\n');
}

inline std::string hexAscii(const std::string& text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

inline const std::string kAccessKey = "35190112345678000195590000013280012345678906";

// The SAT QR content: 412 bytes in five fields.
inline std::string satPayload() {
    std::string signature;
    for (int i = 0; i < 342; ++i)
        signature += "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[i * 7 % 64];
    return kAccessKey + "|20190101161437|637.00||" + signature + "==";
}

// The NFC-e consultation address: 343 bytes.
inline std::string nfcePayload() {
    return "http://www.nfce.fazenda.br/nfce/consultanfce?chNFe=" + kAccessKey +
           "&nVersao=100&tpAmb=2&cDest=12345678909&dhEmi=" + hexAscii("2019-01-01T16:14:37-03:00") +
           "&vNF=1,00&vICMS=0,00&digVal=" + hexAscii("q1w2e3r4t5y6u7i8o9p0a1s2d3f=") +
           "&cIdToken=000001&cHashQRCode=0123456789ABCDEF0123456789ABCDEF01234567";
}

inline std::vector<ConsoleJob> consoleJobs(std::int32_t opJustify = 49) {
    using T = TVQ371;
    const std::string a = str(T::justify(opJustify));
    const std::string h = str(T::setHeightCode(50));
    const std::string w = str(T::setWidthCode(2));
    const std::string right = str(T::justify(50)), centre = str(T::justify(49)),
                      left = str(T::justify(48));
    const std::string code128B2 = "02019000000000000000099000000000000000020190";
    const std::string code128C = "01234567890123456789012345678901234567891234";
    const std::string rule63(63, '-'), rule41(41, '-');
    std::string key;
    for (std::size_t i = 0; i < kAccessKey.size(); i += 4)
        key += (i ? " " : "") + kAccessKey.substr(i, 4);
    const std::string dateLine = "Data 01/01/2019  Hora 18:00  004-001";

    std::vector<ConsoleJob> jobs = {
        {"Normal",
         line(a) + line("Impressao de texto Normal") + line("Exemplo texto Normal") + line(feed())},
        {"Negrito", line(a) + line("Impressao de texto Negrito") +
                        line(bold(u"Exemplo texto negrito")) + line(feed())},
        {"Condensado", line(a) + line("Impressao de texto Condensado") +
                           line(cond(u"Exemplo texto condensado")) + line(feed())},
        {"Sublinhado", line(a) + line("Impressao de texto Sublinhado") +
                           line(T::modoSublinhado(49)) + line("Exemplo texto Sublinhado") +
                           line(T::modoSublinhado(48)) + line(feed())},
        {"Invertido", line(T::modoSublinhado(49)) + line(feed())},
        {"Cortar Papel", line(a) + line("Exemplo Corte Papel") + line("\n\n\n\n\n") +
                             line(str(T::cortePapel())) + line(feed())},
        {"Abrir Gaveta",
         line(a) + line("Exemplo Abre Gaveta\n") + line(T::abreGaveta(0, 4)) + line(feed())},
        {"Imprimir Logo",
         line(a) + line("Exemplo Imprimir Logo\n") + line(T::logoNV(1)) + line(feed())},
        {"EAN13", line(a) + line(h) + line(w) + line("Exemplo EAN13. Altura: 50") +
                      line(T::codEAN13("123456789012")) + line(feed())},
        {"EAN8", line(a) + line(h) + line(w) + line("Exemplo EAN8. Altura: 50") +
                     line(T::codEAN8("1234567")) + line(feed())},
        {"UPCA", line(a) + line(h) + line(w) + line("Exemplo UPCA. Alt.: 50 Comp.: 2") +
                     line(T::codUPCA("12345678901")) + feed()},
        {"CODE128 1", line(a) + line(h) + line(w) +
                          line("Exemplo CODE128B linha simples Alt.: 50 Comp.: 2\n") +
                          line(T::cod128B("0123456789"))},
        {"CODE128 2", line(a) + line("Exemplo CODE128B linha dupla Alt.: 50 Comp.: 2\n") +
                          line(T::cod128B(code128B2))},
        {"CODE128 3",
         line("Exemplo CODE128C. Altura: 50\n") + line(str(T::cod128C(code128C))) + line(feed())},
        {"NFCe",
         line(a) + line("Exemplo QRCode NFCe") + T::qrcode(4, nfcePayload()) + "\n" + feed()},
        {"SAT", line(a) + line("Exemplo QRCode SAT") + T::qrcode(4, satPayload()) + "\n" + feed()},
        {"Cupom Fiscal",
         right + line(bold(u"Kelpra Informatica")) + line(cond(u"R. das Acacias Amarelas, 1480")) +
             line(cond(u"Jardim Primavera, Campo Alegre - SP") + "\n\n") + centre +
             line(cond(u"CNPJ: 12.345.678/0001-95 IE: 123.456.789.110")) +
             line(cond(u"Extrato No ") + bold(u"001328 ") +
                  cond(u"do CUPOM FISCAL ELETRONICO - SAT")) +
             line(cond(u"#  COD   DESC   QTD   UN   VL   UN R$   (VL TR R$)*   VL ITEM R$")) +
             line(narrow(TVQ371::textoCondensado(Text16(rule63.begin(), rule63.end())))) + left +
             line(cond(u"001 387614 Micro i3 4GbRAM               1 UN x 600,00    600,00")) +
             line(cond(u"001 387615 Micro i5 8GbRAM               2 UN x 750,00   1400,00") +
                  "\n") +
             line(T::printMode("TOTAL R$                 2000,00", "1") + "\n") +
             line(cond(u"Cartao de Debito                                  2000,00") + "\n") +
             line(cond(u"ICMS a ser recolhido conforme LC 123/2006 - Simples Nacional")) +
             line(cond(u"01.01.01.01 - Consulte o QRCode deste extrato atraves do App "
                       u"DeOlhoNaNota") +
                  "\n") +
             line("OBSERVACOES DO CONTRIBUINTE") +
             line(cond(u"Trib aprox: R$ x,xx Federais, x,xx Estaduais e x,xx Municipais.")) +
             line(cond(u"Fonte: IBPT") + "\n") +
             line(cond(u"*Valor aproximado dos tributos do item")) +
             line(cond(u"Valor aproximado dos tributos deste cupom")) +
             line(cond(u"Conforme Lei Fed. 12/741/2012                             R$0,00")) +
             centre + line(narrow(TVQ371::textoCondensado(Text16(rule63.begin(), rule63.end())))) +
             line(narrow(TVQ371::textoCondensado(Text16(key.begin(), key.end())))) + h + w +
             str(T::cod128C(kAccessKey)) + line(T::qrcode(4, satPayload())) +
             line(cond(u"Consumidor: CONSUMIDOR NAO IDENTIFICADO") + "\n" +
                  cond(u"No.Serie do SAT:000.0007.776 | 01/01/2019 - 16:14:37")) +
             line(cond(u"Consulte o QR Code pelo aplicativo \"De olho na nota\",") + "\n" +
                  cond(u"disponivel na AppStore (Apple) e PlayStore (Android)")) +
             centre + line(narrow(TVQ371::textoCondensado(Text16(rule63.begin(), rule63.end())))) +
             line(cond(u"Projeto Velko - www.velko.example")) + std::string(6, '\n') +
             line(str(T::cortePapel()))},
        {"Outros 1", centre + line(bold(u"Black Party")) + line("Data: 01/01/2019") +
                         line("Abertura: 21:00h") + line("Local: Chacara Estrela") +
                         line("Masculino") + line("Universitario - R$00.00") +
                         T::qrcode(4, satPayload()) + feed() + str(T::cortePapel())},
        {"Outros 2", centre + line(dateLine) + line(rule41) + line("*** CUPOM NAO FISCAL ***") +
                         line("RELATORIO DE FECHAMENTO\n") + line("Operador: 0001") +
                         line("Abertura: 12:13 Caixa: 004") + line(rule41) + line("RESUMO") + left +
                         line("Valor Inicial                 :             0,00") +
                         line("Dinheiro                   (+):           420,00") +
                         line("Entrada de Caixa           (+):             0,00") +
                         line("Sangria de Dinheiro        (-):             0,00") +
                         line("Saida de Caixa             (-):             0,00") +
                         line("Valor Final                (-):             0,00") +
                         line("Falta                         :          -420,00\n\n") +
                         line("Venda Bruta                   :           420,00") +
                         line("Venda Liquida                 :           420,00") + centre +
                         line(rule41) + dateLine + feed() + str(T::cortePapel())},
        {"Ler Status 1", line(a) + line("Lendo Status...")},
        {"Ler Status 2", T::getStatusDrawer() + T::getStatusBotaoFeed() + T::getStatusTampa() +
                             T::getStatusPapel()},
        {"Ler Status 3", "Pulso/Gaveta: " + line("Fechada/Sem") + "Botao Feed: " + line("OFF") +
                             "Tampa: " + line("Fechada") + "Papel: " + line("Com Papel") +
                             line(std::string(10, '\n'))},
    };
    return jobs;
}

} // namespace vq371::emu::samples
