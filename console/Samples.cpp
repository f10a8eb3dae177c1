// The fiscal QR payloads, assembled field by field so their lengths can be checked.
#include "console/Samples.h"

#include <string_view>
#include <utility>
#include <vector>

namespace vq371::samples {
namespace {

// ASCII text written as the upper-case hex codes of its characters.
std::string hexCodes(std::string_view text) {
    // Each byte becomes two characters, high nibble first, so the output is twice as long as the
    // input; for example 'A' (0x41) gives "41".
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 0x0F];
    }
    return out;
}

// Pairs go into the address in vector order, and names and values are added exactly as written,
// with no percent-encoding.
std::string buildNfce() {
    const std::vector<std::pair<std::string, std::string>> query = {
        {"chNFe", "35190112345678000195650010000013281000013285"},
        {"nVersao", "100"},
        {"tpAmb", "2"},
        {"cDest", "12345678909"},
        {"dhEmi", hexCodes("2019-01-01T16:14:37-03:00")},
        {"vNF", "1,00"},
        {"vICMS", "0,00"},
        {"digVal", hexCodes("Dqr7R32f0hjfk/sOY7KWoj05iuU=")},
        {"cIdToken", "000001"},
        {"cHashQRCode", "7DA1C847488CB63AAEA1CB266BDBF9F171A61BFB"},
    };
    std::string address = "http://www.sefaz.rs.gov.br/nfce/consultanfce?";
    for (std::size_t i = 0; i < query.size(); ++i) {
        // '&' goes only between pairs, so there is no leading or trailing separator; two pairs a=1
        // and b=2 give "...?a=1&b=2".
        if (i > 0)
            address += '&';
        address += query[i].first + '=' + query[i].second;
    }
    return address;
}

std::string buildSat() {
    const std::string signature =
        "KXK7BE2W3yhxugNMld4ncLkCS5TdJm+4AUqT3CVutwBJktskbbb/SJHaI2y1/keQ2SJrtP1Gj9gharP8RY7XIGmy"
        "+0SN1h9osfpDjNUeZ7D5QovUHWav+EGK0xxlrvdAidIbZK32P4jRGmOs9T6H0Bliq/Q9hs8YYarzPIXOF2Cp8juE"
        "zRZfqPE6g8wVXqfwOYLLFF2m7ziByhNcpe43gMkSW6TtNn/IEVqj7DV+xxBZous0fcYPWKHqM3zFDleg6TJ7xA1W"
        "n+gxesMMVZ7nMHnCC1Sd5i94wQpTnOUud8AJUpvkLXa/CFGa4yx1vgdQmeIrdL0GT5jhKnO8BU6X4A==";
    // Left empty, so this field shows as "||" between the total and the signature.
    const std::string consumerDocument; // not identified
    return std::string(kCouponAccessKey) + '|' + "20190101161437" + '|' + "637.00" + '|' +
           consumerDocument + '|' + signature;
}

} // namespace

const CommandString& nfcePayload() {
    // A function-local static is built on the first call only, and its initialisation is
    // thread-safe; every later call returns the same object.
    static const CommandString payload = buildNfce();
    return payload;
}

const CommandString& satPayload() {
    static const CommandString payload = buildSat();
    return payload;
}

} // namespace vq371::samples
