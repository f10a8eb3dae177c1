// The VQ-371 command set as a byte-at-a-time state machine.
#include "emulator/Parser.h"

#include <algorithm>
#include <array>

namespace vq371::emu {

namespace {

constexpr std::uint8_t ESC = 0x1B, GS = 0x1D, FS = 0x1C, DLE = 0x10;
constexpr std::uint8_t LF = 0x0A, CR = 0x0D, NUL = 0x00;

// Printable characters of code page 1252: everything from blank up, except DEL and the five
// bytes the code page leaves undefined.
constexpr std::array<bool, 256> kText = [] {
    std::array<bool, 256> t{};
    for (int b = 0x20; b < 0x100; ++b)
        t[b] = true;
    for (int b : {0x7F, 0x81, 0x8D, 0x8F, 0x90, 0x9D})
        t[b] = false;
    return t;
}();

// Longest data of the terminated barcode form; the symbologies it serves are far shorter.
constexpr std::size_t kMaxTerminatedData = 255;

bool isText(char c) {
    return kText[static_cast<std::uint8_t>(c)];
}

} // namespace

void Parser::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (state_ == State::Idle && isText(bytes[i])) {
            const auto end = std::find_if_not(bytes.begin() + i, bytes.end(), isText);
            const std::size_t run = static_cast<std::size_t>(end - bytes.begin()) - i;
            if (text_.empty())
                textStart_ = offset_;
            text_.append(bytes.substr(i, run));
            offset_ += run;
            i += run;
        } else if (state_ == State::Counted) {
            const std::size_t take = std::min(need_, bytes.size() - i);
            bytes_.append(bytes.substr(i, take));
            need_ -= take;
            offset_ += take;
            i += take;
            if (need_ == 0)
                complete();
        } else {
            step(static_cast<std::uint8_t>(bytes[i]));
            ++offset_;
            ++i;
        }
    }
}

void Parser::finish() {
    flushText();
    if (state_ != State::Idle)
        unknown(true);
}

void Parser::step(std::uint8_t b) {
    switch (state_) {
    case State::Idle:
        if (kText[b]) {
            if (text_.empty())
                textStart_ = offset_;
            text_.push_back(static_cast<char>(b));
            return;
        }
        flushText();
        switch (b) {
        case LF:
        case CR:
            start_ = offset_;
            bytes_.assign(1, static_cast<char>(b));
            emit(b == LF ? Cmd::LineFeed : Cmd::CarriageReturn);
            return;
        case ESC:
            return begin(b, State::Esc);
        case GS:
            return begin(b, State::Gs);
        case FS:
            return begin(b, State::Fs);
        case DLE:
            return begin(b, State::Dle);
        default:
            start_ = offset_;
            bytes_.assign(1, static_cast<char>(b));
            return unknown();
        }

    case State::Esc:
        bytes_.push_back(static_cast<char>(b));
        switch (b) {
        case '@':
            return emit(Cmd::Initialize);
        case 'a':
            return expect(Cmd::Justify, 1);
        case '!':
            return expect(Cmd::PrintMode, 1);
        case 'G':
            return expect(Cmd::DoubleStrike, 1);
        case 'M':
            return expect(Cmd::Font, 1);
        case '-':
            return expect(Cmd::Underline, 1);
        case '3':
            return expect(Cmd::LineSpacing, 1);
        case 'i':
            return emit(Cmd::FullCut);
        case 'm':
            return emit(Cmd::PartialCut);
        case 0x0C:
            return emit(Cmd::PrintPage);
        case 'S':
            return emit(Cmd::StandardMode);
        default:
            return unknown();
        }

    case State::Gs:
        bytes_.push_back(static_cast<char>(b));
        switch (b) {
        case 'h':
            return expect(Cmd::BarcodeHeight, 1);
        case 'w':
            return expect(Cmd::BarcodeWidth, 1);
        case 'k':
            state_ = State::BarcodeKind;
            return;
        case '(':
            state_ = State::ParenFn;
            return;
        default:
            return unknown();
        }

    case State::Fs:
        bytes_.push_back(static_cast<char>(b));
        if (b == 'p')
            return expect(Cmd::NvLogo, 2);
        return unknown();

    case State::Dle:
        bytes_.push_back(static_cast<char>(b));
        if (b == 0x04)
            return expect(Cmd::StatusQuery, 1);
        if (b == 0x14) {
            state_ = State::DrawerFn;
            return;
        }
        return unknown();

    case State::Params:
        bytes_.push_back(static_cast<char>(b));
        if (--need_ == 0)
            complete();
        return;

    case State::DrawerFn:
        bytes_.push_back(static_cast<char>(b));
        if (b == 1) // only fn 1 (the pulse) is known; its length is fixed
            return expect(Cmd::DrawerPulse, 2);
        return unknown();

    case State::BarcodeKind:
        bytes_.push_back(static_cast<char>(b));
        if (b <= 6) {
            state_ = State::BarcodeNul;
            return;
        }
        if (b >= 65 && b <= 73) {
            state_ = State::BarcodeCount;
            return;
        }
        return unknown();

    case State::BarcodeNul:
        if (b == NUL) {
            bytes_.push_back(static_cast<char>(b));
            const std::string_view data = std::string_view(bytes_).substr(3, bytes_.size() - 4);
            return emit(Cmd::Barcode, data, 0, static_cast<std::uint8_t>(bytes_[2]));
        }
        if (b >= 0x20 && b < 0x7F && bytes_.size() - 3 < kMaxTerminatedData) {
            bytes_.push_back(static_cast<char>(b));
            return;
        }
        // A byte that cannot be barcode data ends the command unfinished; the byte itself is
        // parsed afresh, as the printer does.
        unknown();
        return step(b);

    case State::BarcodeCount:
        bytes_.push_back(static_cast<char>(b));
        cmd_ = Cmd::Barcode;
        need_ = b;
        state_ = State::Counted;
        if (need_ == 0)
            complete();
        return;

    case State::ParenFn:
        bytes_.push_back(static_cast<char>(b));
        need_ = 2;
        state_ = State::ParenLength;
        return;

    case State::ParenLength:
        bytes_.push_back(static_cast<char>(b));
        if (--need_ > 0)
            return;
        // Every GS ( x command counts its body in pL pH, so even unknown ones are skipped whole.
        need_ = static_cast<std::uint8_t>(bytes_[3]) + 256u * static_cast<std::uint8_t>(bytes_[4]);
        state_ = State::Counted;
        if (need_ == 0)
            complete();
        return;

    case State::Counted: // taken in bulk by feed()
        return;
    }
}

void Parser::begin(std::uint8_t byte, State state) {
    start_ = offset_;
    bytes_.assign(1, static_cast<char>(byte));
    state_ = state;
}

void Parser::expect(Cmd cmd, std::size_t params) {
    cmd_ = cmd;
    need_ = params;
    state_ = State::Params;
}

void Parser::complete() {
    if (bytes_[0] == static_cast<char>(GS) && bytes_[1] == '(')
        return completeParen();
    const auto at = [this](std::size_t i) { return static_cast<std::uint8_t>(bytes_[i]); };
    switch (cmd_) {
    case Cmd::StatusQuery:
        if (at(2) != 1 && at(2) != 2 && at(2) != 4)
            return unknown();
        return emit(cmd_, {}, at(2));
    case Cmd::DrawerPulse:
        return emit(cmd_, {}, at(2), at(3), at(4));
    case Cmd::NvLogo:
        return emit(cmd_, {}, at(2), at(3));
    case Cmd::Barcode:
        return emit(cmd_, std::string_view(bytes_).substr(4), 0, at(2));
    default:
        return emit(cmd_, {}, at(2));
    }
}

// bytes_ holds GS ( x pL pH and the body; only GS ( k for a QR code (cn 49) is known.
void Parser::completeParen() {
    const std::string_view body = std::string_view(bytes_).substr(5);
    if (bytes_[2] != 'k' || body.size() < 3 || body[0] != '1')
        return unknown();
    const auto at = [body](std::size_t i) { return static_cast<std::uint8_t>(body[i]); };
    switch (at(1)) {
    case 65:
        return body.size() == 4 ? emit(Cmd::QrModel, {}, at(2), at(3)) : unknown();
    case 67:
        return body.size() == 3 ? emit(Cmd::QrModuleSize, {}, at(2)) : unknown();
    case 69:
        return body.size() == 3 ? emit(Cmd::QrErrorCorrection, {}, at(2)) : unknown();
    case 80:
        return emit(Cmd::QrStore, body.substr(3), 0, at(2));
    case 81:
        return body.size() == 3 ? emit(Cmd::QrPrint, {}, 0, at(2)) : unknown();
    default:
        return unknown();
    }
}

void Parser::emit(Cmd cmd, std::string_view data, std::uint8_t n, std::uint8_t m, std::uint8_t t) {
    Event e;
    e.cmd = cmd;
    e.offset = start_;
    e.length = bytes_.size();
    e.n = n;
    e.m = m;
    e.t = t;
    e.data = data;
    state_ = State::Idle;
    sink_.onEvent(e);
    bytes_.clear();
}

void Parser::unknown(bool incomplete) {
    Event e;
    e.offset = start_;
    e.length = bytes_.size();
    e.data = bytes_;
    e.incomplete = incomplete;
    state_ = State::Idle;
    sink_.onEvent(e);
    bytes_.clear();
}

void Parser::flushText() {
    if (text_.empty())
        return;
    Event e;
    e.cmd = Cmd::Text;
    e.offset = textStart_;
    e.length = text_.size();
    e.data = text_;
    sink_.onEvent(e);
    text_.clear();
}

} // namespace vq371::emu
