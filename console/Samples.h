// Sample data the test buttons print: barcode digits and the two fiscal QR payloads.
#pragma once

#include "printer/VQ371.h"

namespace vq371::samples {

inline constexpr char kEan13[] = "123456789012";
inline constexpr char kEan8[] = "1234567";
inline constexpr char kUpcA[] = "12345678901";
inline constexpr char kCode128Simple[] = "0123456789";
inline constexpr char kCode128Double[] = "02019000000000000000099000000000000000020190";
inline constexpr char kCode128C[] = "01234567890123456789012345678901234567891234";

// The sample coupon's access key: state 35, 2019-01, issuer's CNPJ, model 59, SAT serial,
// coupon 001328, random code, check digit.
inline constexpr char kCouponAccessKey[] = "35190112345678000195590000077760013281234566";

// NFC-e consultation address, 343 bytes.
const CommandString& nfcePayload();
// SAT coupon QR content, 412 bytes: key|date-time|total||signature.
const CommandString& satPayload();

} // namespace vq371::samples
