/*
 * Tests MessageBoxW as shown through Qt. On the UI thread it must open a modal QMessageBox with
 * the given text, caption and icon and a single OK button, and return IDOK once that button is
 * pressed. Off the UI thread it must show nothing and return 0. BoxCloser plays the user from a
 * timer that fires inside the event loop the modal box runs, because MessageBoxW does not return
 * until the box is closed. The last test checks that MessageBoxRecorder records calls that return
 * IDOK without a box, and that a nested recorder hands the calls back to the outer one when it
 * goes away.
 */
#include "system/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <optional>
#include <thread>

#include "MessageBoxRecorder.h"

namespace {

// Casts the widget pointer itself to HWND. The test compares the box's parent with that same
// QWidget, so MessageBoxW must take the handle back as the pointer.
HWND HandleOf(QWidget* widget) { return reinterpret_cast<HWND>(widget); }

// What the user saw in the box that was closed.
struct SeenBox {
  QString caption;
  QString text;
  QMessageBox::Icon icon;
  // Counted from buttons() so that any extra button besides OK shows up as a failure.
  int buttonCount;
  bool okButton;
  QWidget* parent;
  Qt::WindowModality modality;
};

// Waits, on the UI thread's event loop, for the next modal message box, notes what it shows
// and presses its OK button as a user would.
class BoxCloser {
 public:
  // Polls every 5 ms from whichever event loop is running, including the nested loop of a modal
  // box, so it can act while MessageBoxW is blocked.
  BoxCloser() {
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      // Before the box exists, or while it is not yet visible, a tick does nothing and polling
      // goes on.
      if (box == nullptr || !box->isVisible()) return;
      // Stopped before anything else, so each closer records and presses at most one box.
      timer_.stop();
      const auto buttons = box->buttons();
      QAbstractButton* ok = box->button(QMessageBox::Ok);
      seen_ = SeenBox{box->windowTitle(),   box->text(),   box->icon(),
                      int(buttons.size()),  ok != nullptr, box->parentWidget(),
                      box->windowModality()};
      // The click closes the box, which ends MessageBoxW's wait and lets it return its result.
      if (ok != nullptr) QTest::mouseClick(ok, Qt::LeftButton);
    });
    timer_.start();
  }
  // Empty if no box was seen, which the test asserts before dereferencing.
  const std::optional<SeenBox>& seen() const { return seen_; }

 private:
  QTimer timer_;
  std::optional<SeenBox> seen_;
};

}  // namespace

TEST(MessageBoxTest, ShowsTheTextCaptionAndIconWithOneOkButtonModalToTheOwner) {
  QWidget owner;
  owner.show();
  struct Case {
    const char* name;
    QWidget* owner;
    unsigned style;
    QMessageBox::Icon icon;
    Qt::WindowModality modality;
  };
  // An owned box must be window-modal to its owner, and an unowned one application-modal.
  // MB_ICONINFORMATION maps to Information and MB_ICONERROR to Critical.
  const Case cases[] = {
      {"information, owned", &owner, MB_OK | MB_ICONINFORMATION, QMessageBox::Information,
       Qt::WindowModal},
      {"error, owned", &owner, MB_OK | MB_ICONERROR, QMessageBox::Critical, Qt::WindowModal},
      {"no icon, no owner", nullptr, MB_OK, QMessageBox::NoIcon, Qt::ApplicationModal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh closer per case, created before the blocking call so its timer is already running
    // when the box opens.
    BoxCloser closer;
    // The text holds a non-ASCII letter, so the UTF-8 comparison below checks that the UTF-16
    // input reaches Qt as the same characters.
    int result = MessageBoxW(HandleOf(c.owner), u"Ingen anv\u00e4ndare", u"Fel", c.style);
    EXPECT_EQ(result, IDOK);
    ASSERT_TRUE(closer.seen().has_value());
    const SeenBox& seen = *closer.seen();
    EXPECT_EQ(seen.text, QString::fromUtf8("Ingen anv\xc3\xa4ndare"));
    EXPECT_EQ(seen.caption, QStringLiteral("Fel"));
    EXPECT_EQ(seen.icon, c.icon);
    EXPECT_EQ(seen.buttonCount, 1);
    EXPECT_TRUE(seen.okButton);
    EXPECT_EQ(seen.parent, c.owner);
    EXPECT_EQ(seen.modality, c.modality);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the box is gone once closed";
  }
}

TEST(MessageBoxTest, NoBoxIsShownOffTheUiThread) {
  // Starts at -1, so a return of 0 can be told apart from the thread never having assigned a
  // result.
  int result = -1;
  // The thread is joined before the checks, so result and the modal state are final when they are
  // read.
  std::thread other([&result] { result = MessageBoxW(nullptr, u"text", u"caption", MB_OK); });
  other.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST(MessageBoxTest, DoubleRecordsEveryBoxAndPutsBackWhatItReplaced) {
  QWidget owner;
  // No BoxCloser runs in this test, so each call must return IDOK without any box opening.
  MessageBoxRecorder outer;
  {
    MessageBoxRecorder inner;
    EXPECT_EQ(MessageBoxW(HandleOf(&owner), u"one", u"first", MB_ICONERROR), IDOK);
    EXPECT_EQ(MessageBoxW(nullptr, u"two", u"", MB_ICONINFORMATION), IDOK);
    // Records keep owner, text, caption and style in call order, including a null owner and an
    // empty caption.
    ASSERT_EQ(inner.boxes().size(), 2u);
    EXPECT_EQ(inner.boxes()[0].owner, HandleOf(&owner));
    EXPECT_EQ(inner.boxes()[0].text, u"one");
    EXPECT_EQ(inner.boxes()[0].caption, u"first");
    EXPECT_EQ(inner.boxes()[0].style, MB_ICONERROR);
    EXPECT_EQ(inner.boxes()[1].owner, nullptr);
    EXPECT_EQ(inner.boxes()[1].text, u"two");
    EXPECT_EQ(inner.boxes()[1].caption, u"");
    EXPECT_EQ(inner.boxes()[1].style, MB_ICONINFORMATION);
  }
  // While inner was alive, none of its calls reached outer.
  EXPECT_TRUE(outer.boxes().empty());
  // With inner gone, the next call is recorded by outer.
  MessageBoxW(nullptr, u"three", u"third", MB_OK);
  ASSERT_EQ(outer.boxes().size(), 1u);
  EXPECT_EQ(outer.boxes()[0].text, u"three");
}
