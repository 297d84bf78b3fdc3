// The board slots, the DECT controllers and the board-based panel fronts in
// a real QML engine (Qt Quick Test, offscreen, Fusion style): the tst_*.qml
// files of this folder. Context property "panelBridge": the panel bridge the
// views are given (TestPanelBridge: it also reports each reset of its DECT id
// table as the signal resetDectCtrIdCalled).
#include <QtQuickTest/quicktest.h>

#include "PanelQmlSetup.h"

namespace {

class Setup : public TestSupport::PanelQmlSetup {
 public:
  Setup() : PanelQmlSetup(QStringLiteral("panel-14")) {}
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(board_areas_qml, Setup)
