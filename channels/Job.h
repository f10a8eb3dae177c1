// A print job as data: its pieces with their write form on each channel, and its COM form.
#pragma once

#include <vector>

#include "printer/VQ371.h"

namespace vq371 {

enum class ComWrite {
    Line,   // the piece, then CR LF
    Bare,   // the piece alone
    NotSent // spooler only
};

enum class PieceRole {
    Plain,
    Description, // gets the description line end on the spooler channel when the job asks for it
    Feed         // the 13 line feeds; on the spooler channel also stored as the command slot
};

struct Piece {
    CommandString bytes;
    ComWrite com = ComWrite::Line;
    bool toSpooler = true;
    PieceRole role = PieceRole::Plain;
};

enum class ComForm {
    Guarded,   // empty name: nothing; I/O failure: "Porta COM incorreta!"
    Recording, // as guarded, and records in conexao whether the port was written
    Gated,     // runs only while conexao is true; I/O failure goes to the caller
    Unguarded  // COM whatever the channel; empty name opens and fails; failure goes to the caller
};

struct Job {
    std::vector<Piece> pieces;
    ComForm comForm = ComForm::Guarded;
    // Spooler channel: append LF to the stored description (and to its piece, if any).
    bool descriptionLineEnd = true;
};

// 13 line feeds.
CommandString FeedPaperCOM();

// Builders for the rows of a job, so that tables of rows read like the documents they print.
Piece line(CommandString bytes, PieceRole role = PieceRole::Plain);
Piece bare(CommandString bytes, PieceRole role = PieceRole::Plain);
Piece line(const CommandBytes& bytes);
Piece bare(const CommandBytes& bytes);
Piece spoolerOnly(CommandString bytes);
Piece spoolerOnly(const CommandBytes& bytes);
Piece comOnly(CommandString bytes, ComWrite how);

} // namespace vq371
