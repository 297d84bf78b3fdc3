// The panel views in a real QML engine (Qt Quick Test, offscreen, Fusion
// style): the tst_*.qml files of this folder. Context properties:
// "panelBridge", the panel bridge the views follow (TestPanelBridge: it also
// records the monitoring requests it receives and lets the tests feed it as
// the GUI controller does); "mouseClock", mouse events whose time stamps the
// test chooses.
#include <QtQml/QQmlContext>
#include <QtQuickTest/quicktest.h>

#include "PanelQmlSetup.h"
#include "vastrel_common/gui/tests/support/MouseClock.h"

namespace {

class Setup : public TestSupport::PanelQmlSetup {
 protected:
  void addContextProperties(QQmlContext* context) override {
    context->setContextProperty(QStringLiteral("mouseClock"), &clock_);
  }

 private:
  TestSupport::MouseClock clock_;
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(panel_views_qml, Setup)
