// The log's primary selection and clipboard on a real X server (one of the test's own): what
// the mouse or the keys select is offered as the primary selection, for a middle-click paste,
// and the X server names the log's window as the owner.
#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xcb.h>

#include "LogViewFixture.h"
#include "TestMain.h"
#include "XvfbSession.h"

namespace {

using namespace logview_test;

// Whether some window owns the selection, asked of the X server on a connection of its own.
bool Owned(const char* Selection) {
  xcb_connection_t* c = xcb_connect(xtest::OwnXvfb().Display().c_str(), nullptr);
  bool owned = false;
  if (!xcb_connection_has_error(c)) {
    auto* atom = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(Selection)), Selection),
        nullptr);
    if (atom) {
      auto* owner =
          xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, atom->atom), nullptr);
      owned = owner && owner->owner != XCB_NONE;
      std::free(owner);
      std::free(atom);
    }
  }
  xcb_disconnect(c);
  return owned;
}

class LogViewUnderX : public LogViewFixture {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QApplication::clipboard()->supportsSelection());
    LogViewFixture::SetUp();
    Add(u"alpha beta gamma");
    Add(u"delta");
    log()->Perform(WM_VSCROLL, SB_TOP, 0);
    view()->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view()->hasFocus(); }, 5000));
  }
  QString Primary() { return QApplication::clipboard()->text(QClipboard::Selection); }
};

TEST_F(LogViewUnderX, AMouseSelectionIsOfferedAsThePrimarySelection) {
  const int height = RowHeight();
  QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, QPoint(1, height / 2));
  QMouseEvent move(QEvent::MouseMove, QPointF(2 + 5 * ColumnWidth(), height / 2),
                   view()->viewport()->mapToGlobal(QPointF(2 + 5 * ColumnWidth(), height / 2)),
                   Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(view()->viewport(), &move);
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {},
                      QPoint(2 + static_cast<int>(5 * ColumnWidth()), height / 2));
  ASSERT_EQ(log()->SelText(), u"alpha");
  EXPECT_TRUE(QTest::qWaitFor([] { return Owned("PRIMARY"); }, 5000));
  EXPECT_EQ(Primary(), QStringLiteral("alpha"));
  // New lines end the selection but leave what was offered.
  Add(u"later");
  EXPECT_EQ(Primary(), QStringLiteral("alpha"));
}

TEST_F(LogViewUnderX, AKeyboardSelectionIsOfferedAndCopyTakesTheClipboard) {
  view()->SetSelection(6, 6);
  QTest::keyClick(view(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_EQ(Primary(), QStringLiteral("beta gamma"));
  QTest::keyClick(view(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_TRUE(QTest::qWaitFor([] { return Owned("CLIPBOARD"); }, 5000));
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("beta gamma"));
}

const TestMainHooks hooks(nullptr, xtest::StartOwnXvfb, xtest::StopOwnXvfb);

}  // namespace
