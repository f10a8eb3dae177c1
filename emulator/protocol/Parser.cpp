// The command table walked as a prefix tree, then each row's length rule, a byte at a time.
#include "emulator/protocol/Parser.h"

#include <algorithm>
#include <array>
#include <span>
#include <stdexcept>
#include <vector>

#include "printer/CodeTables.h"

namespace vq371::emu {

namespace {

constexpr std::uint8_t NUL = 0x00;

// FS q: the largest image the printers define, in columns of 8 dots and rows of bytes.
constexpr std::size_t kMaxNvImageX = 1023;
constexpr std::size_t kMaxNvImageY = 288;

// Longest data of the terminated barcode form; the symbologies it serves are far shorter.
constexpr std::size_t kMaxTerminatedData = 255;

} // namespace

// The table's prefixes as a tree: node 0 is the root; a node whose prefix is complete lists the
// rows it names, and `immediate` is its row when that takes no parameter (LF, ESC @).
struct PrefixNode {
    std::array<std::int16_t, 256> next;
    std::array<const CommandRow*, 64> rows{};
    std::uint8_t rowCount = 0;
    const CommandRow* immediate = nullptr;
    PrefixNode() { next.fill(-1); }
};

namespace {

const PrefixNode* prefixTree() {
    static const std::vector<PrefixNode> tree = [] {
        std::vector<PrefixNode> nodes(1);
        for (const CommandRow& row : commandTable()) {
            std::size_t at = 0;
            for (char c : row.prefix) {
                const auto b = static_cast<std::uint8_t>(c);
                if (nodes[at].next[b] < 0) {
                    nodes[at].next[b] = static_cast<std::int16_t>(nodes.size());
                    nodes.emplace_back();
                }
                at = static_cast<std::size_t>(nodes[at].next[b]);
            }
            PrefixNode& node = nodes[at];
            if (node.rowCount == node.rows.size())
                throw std::logic_error("too many command rows share a prefix");
            node.rows[node.rowCount++] = &row;
            node.immediate = node.rowCount == 1 && row.params.empty() && row.length == Length::Fixed
                                 ? &row
                                 : nullptr;
        }
        return nodes;
    }();
    return tree.data();
}

} // namespace

void Parser::feed(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::array<bool, 256>& text = *printable_;
        const auto isText = [&text](char c) { return text[static_cast<std::uint8_t>(c)]; };
        if (state_ == State::Idle && isText(bytes[i])) {
            const auto* const end = std::find_if_not(bytes.begin() + i, bytes.end(), isText);
            const std::size_t run = std::min(static_cast<std::size_t>(end - bytes.begin()) - i,
                                             kMaxTextRun - text_.size());
            if (text_.empty())
                textStart_ = offset_;
            text_.append(bytes.substr(i, run));
            offset_ += run;
            i += run;
            if (text_.size() == kMaxTextRun)
                flushText();
        } else if (state_ == State::Data) {
            const std::size_t take = std::min(need_, bytes.size() - i);
            const std::size_t keep = std::min(take, keep_ - std::min(keep_, bytes_.size()));
            bytes_.append(bytes.substr(i, keep));
            skipped_ += take - keep;
            need_ -= take;
            offset_ += take;
            i += take;
            if (need_ == 0)
                dataDone();
        } else {
            step(static_cast<std::uint8_t>(bytes[i]));
            ++offset_;
            ++i;
        }
    }
}

Parser::Parser(EventSink& sink, CodeTable powerOnTable)
    : sink_(sink), tree_(prefixTree()), powerOnTable_(powerOnTable),
      printable_(&characterBytes(powerOnTable)), table_(powerOnTable) {}

void Parser::finish() {
    flushText();
    if (state_ == State::Select && bareRow())
        emit(*bareRow(), {}, {});
    else if (state_ != State::Idle)
        unknown(true);
}

// The row of the prefix reached that takes no parameter, where its others take one.
const CommandRow* Parser::bareRow() const {
    const PrefixNode& node = tree_[node_];
    for (const CommandRow* row : std::span(node.rows).first(node.rowCount))
        if (row->params.empty() && row->length == Length::Fixed)
            return row;
    return nullptr;
}

void Parser::begin(std::uint8_t byte) {
    start_ = offset_;
    bytes_.assign(1, static_cast<char>(byte));
    skipped_ = 0;
    row_ = nullptr;
}

void Parser::step(std::uint8_t b) {
    const PrefixNode* tree = tree_;
    switch (state_) {
    case State::Idle:
        if ((*printable_)[b]) {
            if (text_.empty())
                textStart_ = offset_;
            text_.push_back(static_cast<char>(b));
            if (text_.size() == kMaxTextRun)
                flushText();
            return;
        }
        flushText();
        begin(b);
        if (tree[0].next[b] < 0)
            return unknown();
        node_ = static_cast<std::uint16_t>(tree[0].next[b]);
        state_ = State::Prefix;
        if (tree[node_].rowCount > 0)
            prefixMatched();
        return;

    case State::Prefix:
        bytes_.push_back(static_cast<char>(b));
        if (tree[node_].next[b] < 0)
            return unknown();
        node_ = static_cast<std::uint16_t>(tree[node_].next[b]);
        if (tree[node_].rowCount > 0)
            prefixMatched();
        return;

    case State::Select: {
        const PrefixNode& node = tree[node_];
        const auto rows = std::span(node.rows).first(node.rowCount);
        const auto found = std::find_if(rows.begin(), rows.end(), [b](const CommandRow* row) {
            return !row->params.empty() && b >= row->first && b <= row->last;
        });
        if (found == rows.end()) {
            // A command whose parameter may be left out ends before a byte that is none of its
            // parameters, and the byte is parsed afresh.
            if (const CommandRow* bare = bareRow()) {
                emit(*bare, {}, {});
                return step(b);
            }
            bytes_.push_back(static_cast<char>(b));
            return unknown();
        }
        bytes_.push_back(static_cast<char>(b));
        row_ = *found;
        paramsAt_ = bytes_.size() - 1;
        need_ = row_->params.size() - 1;
        if (need_ == 0)
            return paramsDone();
        state_ = State::Params;
        return;
    }

    case State::Params:
        bytes_.push_back(static_cast<char>(b));
        if (--need_ == 0)
            paramsDone();
        return;

    case State::UntilNul: {
        const std::size_t dataSize = bytes_.size() - paramsAt_ - row_->params.size();
        if (b == NUL) {
            bytes_.push_back(static_cast<char>(b));
            const std::string_view all(bytes_);
            return emit(*row_, all.substr(paramsAt_, row_->params.size()),
                        all.substr(paramsAt_ + row_->params.size(), dataSize));
        }
        if (b >= 0x20 && b < 0x7F && dataSize < kMaxTerminatedData) {
            bytes_.push_back(static_cast<char>(b));
            return;
        }
        // A byte that cannot be data ends the command unfinished; the byte itself is parsed
        // afresh, as the printer does.
        unknown();
        return step(b);
    }

    case State::CountByte:
        bytes_.push_back(static_cast<char>(b));
        need_ = b;
        state_ = State::Data;
        if (need_ == 0)
            dataDone();
        return;

    case State::Head:
        bytes_.push_back(static_cast<char>(b));
        if (--need_ > 0)
            return;
        need_ = static_cast<std::uint8_t>(bytes_[bytes_.size() - 2]) +
                256u * static_cast<std::uint8_t>(bytes_.back());
        keep_ = kMaxCommandData;
        // The rows of this x say how much of the body is kept (image data more than symbols').
        for (const CommandRow* row : std::span(tree[node_].rows).first(tree[node_].rowCount))
            if (!row->function.empty() && row->function[0] == bytes_[bytes_.size() - 3])
                keep_ = std::max(keep_, row->keep);
        state_ = State::Data;
        if (need_ == 0)
            dataDone();
        return;

    case State::Data: // taken in bulk by feed()
        return;

    case State::NulList:
        if (b == NUL) {
            bytes_.push_back(static_cast<char>(b));
            const std::string_view all(bytes_);
            return emit(*row_, {}, all.substr(dataAt_, all.size() - dataAt_ - 1));
        }
        if (bytes_.size() - dataAt_ < kMaxNulListValues) {
            bytes_.push_back(static_cast<char>(b));
            return;
        }
        // The list is full: the command ends here and the byte is parsed afresh.
        emit(*row_, {}, std::string_view(bytes_).substr(dataAt_));
        return step(b);

    case State::CharWidth: {
        bytes_.push_back(static_cast<char>(b));
        const auto y = static_cast<std::uint8_t>(bytes_[paramsAt_]);
        need_ = std::size_t{y} * b;
        state_ = State::Data;
        if (need_ == 0)
            dataDone();
        return;
    }

    case State::ImageHead: {
        bytes_.push_back(static_cast<char>(b));
        if (--need_ > 0)
            return;
        const auto head = std::string_view(bytes_).substr(bytes_.size() - 4);
        const auto byteAt = [head](std::size_t i) { return static_cast<std::uint8_t>(head[i]); };
        const std::size_t x = byteAt(0) + 256u * byteAt(1), y = byteAt(2) + 256u * byteAt(3);
        // Past the printers' bounds (x up to 1023, y up to 288) the command is no image: it
        // ends here rather than take a count of gigabytes.
        if (x > kMaxNvImageX || y > kMaxNvImageY)
            return unknown();
        need_ = x * y * 8;
        state_ = State::Data;
        if (need_ == 0)
            dataDone();
        return;
    }
    }
}

void Parser::prefixMatched() {
    const PrefixNode& node = tree_[node_];
    if (node.immediate)
        emit(*node.immediate, {}, {});
    else if (node.rowCount == 1 && node.rows[0]->params.empty()) {
        row_ = node.rows[0];
        paramsAt_ = bytes_.size();
        paramsDone();
    } else if (node.rows[0]->length == Length::Counted16) {
        need_ = 3; // x pL pH
        state_ = State::Head;
    } else {
        state_ = State::Select;
    }
}

void Parser::paramsDone() {
    dataAt_ = bytes_.size();
    keep_ = row_->keep;
    switch (row_->length) {
    case Length::Fixed:
        return emit(*row_, std::string_view(bytes_).substr(paramsAt_), {});
    case Length::UntilNul:
        state_ = State::UntilNul;
        return;
    case Length::ByteCount:
        state_ = State::CountByte;
        return;
    case Length::Counted16: // chosen by prefixMatched()
        return;
    case Length::Computed:
        need_ = row_->dataLength(std::string_view(bytes_).substr(paramsAt_));
        state_ = State::Data;
        if (need_ == 0)
            dataDone();
        return;
    case Length::NulList:
        state_ = State::NulList;
        return;
    case Length::UserChars: {
        const auto first = static_cast<std::uint8_t>(bytes_[paramsAt_ + 1]);
        const auto last = static_cast<std::uint8_t>(bytes_[paramsAt_ + 2]);
        charsLeft_ = last >= first ? last - first + 1u : 0u;
        if (charsLeft_ == 0)
            return emit(*row_, std::string_view(bytes_).substr(paramsAt_), {});
        state_ = State::CharWidth;
        return;
    }
    case Length::NvImages:
        charsLeft_ = static_cast<std::uint8_t>(bytes_[paramsAt_]);
        if (charsLeft_ == 0)
            return emit(*row_, std::string_view(bytes_).substr(paramsAt_), {});
        need_ = 4;
        state_ = State::ImageHead;
        return;
    }
}

void Parser::dataDone() {
    if (!row_)
        return completeCounted16();
    if (row_->length == Length::UserChars && --charsLeft_ > 0) {
        state_ = State::CharWidth;
        return;
    }
    if (row_->length == Length::NvImages && --charsLeft_ > 0) {
        need_ = 4;
        state_ = State::ImageHead;
        return;
    }
    const std::string_view all(bytes_);
    const std::size_t params = row_->params.size();
    // A ByteCount row's count byte sits between its parameters and its data.
    const std::size_t dataAt = row_->length == Length::ByteCount ? dataAt_ + 1 : dataAt_;
    emit(*row_, all.substr(paramsAt_, params), all.substr(std::min(dataAt, all.size())));
}

// bytes_ holds the prefix, x, pL, pH and the body (up to the cap); the row is the one whose
// function the x and the body's first bytes spell.
void Parser::completeCounted16() {
    const PrefixNode& node = tree_[node_];
    const auto rows = std::span(node.rows).first(node.rowCount);
    const std::size_t headAt = rows.front()->prefix.size();
    const char x = bytes_[headAt];
    const std::string_view body = std::string_view(bytes_).substr(headAt + 3);
    for (const CommandRow* row : rows) {
        const std::string_view function = row->function;
        if (function.empty() || function[0] != x || !body.starts_with(function.substr(1)))
            continue;
        const std::string_view rest = body.substr(function.size() - 1);
        const std::size_t params = row->params.size();
        if (rest.size() < params || (!row->data && (rest.size() != params || skipped_ > 0)))
            continue;
        return emit(*row, rest.substr(0, params), rest.substr(params));
    }
    unknown();
}

// Every field of event_ is set anew: building a fresh Event clears it first, which costs the
// parser a good part of its speed.
void Parser::emit(const CommandRow& row, std::string_view params, std::string_view data) {
    std::uint8_t letters[3] = {0, 0, 0}; // n, m, t
    for (std::size_t i = 0; i < params.size() && i < row.params.size(); ++i) {
        const char letter = row.params[i];
        const int slot = letter == 'n' ? 0 : letter == 'm' ? 1 : letter == 't' ? 2 : -1;
        if (slot >= 0)
            letters[slot] = static_cast<std::uint8_t>(params[i]);
    }
    trackEncoding(row.cmd, letters[0], letters[1]);
    event_.cmd = row.cmd;
    event_.offset = start_;
    event_.length = bytes_.size() + skipped_;
    event_.n = letters[0];
    event_.m = letters[1];
    event_.t = letters[2];
    event_.fn = row.function.size() > 2 ? static_cast<std::uint8_t>(row.function[2]) : 0;
    event_.data = data;
    event_.declared = data.size() + skipped_;
    event_.name = row.name;
    event_.params = params;
    event_.what = row.what;
    event_.incomplete = false;
    event_.reply = {};
    state_ = State::Idle;
    sink_.onEvent(event_);
    bytes_.clear();
    skipped_ = 0;
}

// Which bytes are text depends on the encoding in force: a code table's characters (WPC1252
// leaves five bytes undefined, the DOS tables print every byte), or in a multi-byte encoding every
// byte from blank up but DEL, since no byte of a multi-byte character is below 20.
void Parser::trackEncoding(Cmd cmd, std::uint8_t n, std::uint8_t m) {
    static constexpr std::array<bool, 256> kMultiByteText = [] {
        std::array<bool, 256> t{};
        for (int b = 0x20; b < 0x100; ++b)
            t[b] = b != 0x7F;
        return t;
    }();
    switch (cmd) {
    case Cmd::Initialize:
        table_ = powerOnTable_;
        kanji_ = utf8_ = false;
        break;
    case Cmd::CodeTable:
        if (const auto table = codeTableByNumber(n))
            table_ = *table;
        break;
    case Cmd::KanjiOn:
    case Cmd::KanjiOff:
        kanji_ = cmd == Cmd::KanjiOn;
        break;
    case Cmd::CharacterEncoding:
        if (digit(m) == 1 || digit(m) == 2)
            utf8_ = digit(m) == 2;
        break;
    default:
        return;
    }
    printable_ = kanji_ || utf8_ ? &kMultiByteText : &characterBytes(table_);
}

void Parser::unknown(bool incomplete) {
    const std::size_t length = bytes_.size() + skipped_;
    event_.cmd = Cmd::Unknown;
    event_.offset = start_;
    event_.length = length;
    event_.n = 0;
    event_.m = 0;
    event_.t = 0;
    event_.fn = 0;
    event_.data = bytes_;
    event_.declared = length;
    event_.name = {};
    event_.params = {};
    event_.what = {};
    event_.incomplete = incomplete;
    event_.reply = {};
    state_ = State::Idle;
    sink_.onEvent(event_);
    bytes_.clear();
    skipped_ = 0;
}

void Parser::flushText() {
    if (text_.empty())
        return;
    event_.cmd = Cmd::Text;
    event_.offset = textStart_;
    event_.length = text_.size();
    event_.n = 0;
    event_.m = 0;
    event_.t = 0;
    event_.fn = 0;
    event_.data = text_;
    event_.declared = text_.size();
    event_.name = {};
    event_.params = {};
    event_.what = {};
    event_.incomplete = false;
    event_.reply = {};
    sink_.onEvent(event_);
    text_.clear();
}

} // namespace vq371::emu
