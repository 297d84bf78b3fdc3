/*
 * Keeps the process-wide use counts of the coding tables, with empty set-up and tear-down steps.
 */
#include "media/mpeg/MpegCommon.h"

#include "core/SharedInstance.h"

namespace MPEG {

namespace {
// Constant initialisation lets static objects of other units take a use in any start-up order.
constinit cmn::SharedInit g_layer2Tables{};
constinit cmn::SharedInit g_layer3Tables{};
constinit cmn::SharedInit g_decoderTables{};
}  // namespace

cmn::SharedInit& Layer2Tables() { return g_layer2Tables; }
cmn::SharedInit& Layer3Tables() { return g_layer3Tables; }
cmn::SharedInit& DecoderTables() { return g_decoderTables; }

void InitEncoderTables() {
  g_layer2Tables.Acquire([] {});
  g_layer3Tables.Acquire([] {});
}

void TermEncoderTables() {
  g_layer2Tables.Release([] {});
  g_layer3Tables.Release([] {});
}

}  // namespace MPEG
