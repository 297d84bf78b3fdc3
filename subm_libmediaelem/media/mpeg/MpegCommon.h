#pragma once
// What the MPEG encoder and decoder share: the result code of every coder
// step and the use counts of the coding libraries' global tables.
//
// LAME and TwoLAME build their tables per encoder or decoder object, so the
// three table set-ups run empty steps; the use counts exist all the same so
// that every encoder, decoder and user unit counts as a user for the life of
// the process.
//
// Thread affinity: the use counts may be taken and dropped on any thread.

#include <cstdint>

namespace cmn {
class SharedInit;
}

namespace MPEG {

enum class Status : int32_t {
  Fatal = 0,        // out of memory, a form change, or an unexpected library result
  Error = 1,        // a failure or refused setting; for the decoder a damaged frame
  NeedMore = 2,     // encoder: output area too small; decoder: more input needed
  Ok = 3,
  TagFrame = 4,     // decoder: a VBR information frame was consumed
  FirstHeader = 5,  // decoder: the first header after a reset was parsed
};

cmn::SharedInit& Layer2Tables();
cmn::SharedInit& Layer3Tables();
cmn::SharedInit& DecoderTables();

// Acquire and release both encoder table sets.
void InitEncoderTables();
void TermEncoderTables();

// One use of the encoder tables for as long as it lives; user units hold one
// as a static object.
struct EncoderTablesUse {
  EncoderTablesUse() { InitEncoderTables(); }
  ~EncoderTablesUse() { TermEncoderTables(); }
  EncoderTablesUse(const EncoderTablesUse&) = delete;
  EncoderTablesUse& operator=(const EncoderTablesUse&) = delete;
};

}  // namespace MPEG
