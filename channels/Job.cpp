// Row builders for jobs.
#include "channels/Job.h"

#include "trace/Trace.h"

namespace vq371 {

CommandString FeedPaperCOM() {
    return CommandString(13, '\n');
}

// Written on COM with CR LF appended by runCom, and also sent to the spooler.
Piece line(CommandString bytes, PieceRole role) {
    return Piece{std::move(bytes), ComWrite::Line, true, role};
}
Piece bare(CommandString bytes, PieceRole role) {
    return Piece{std::move(bytes), ComWrite::Bare, true, role};
}
Piece line(const CommandBytes& bytes) {
    return line(TBytesToAnsiString(bytes));
}
Piece bare(const CommandBytes& bytes) {
    return bare(TBytesToAnsiString(bytes));
}
// ComWrite::NotSent makes runCom skip this piece, so only the spooler channel writes it.
Piece spoolerOnly(CommandString bytes) {
    return Piece{std::move(bytes), ComWrite::NotSent, true, PieceRole::Plain};
}
Piece spoolerOnly(const CommandBytes& bytes) {
    return spoolerOnly(TBytesToAnsiString(bytes));
}
// toSpooler is false, so spoolerJob skips the piece; its role stays Plain, so no description line
// end is added.
Piece comOnly(CommandString bytes, ComWrite how) {
    return Piece{std::move(bytes), how, false, PieceRole::Plain};
}

} // namespace vq371
