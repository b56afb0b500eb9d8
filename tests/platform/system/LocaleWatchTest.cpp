/*
 * Checks that once WatchLocaleChanges is on, the locale settings are reread when Qt delivers a
 * LocaleChange event, whether it is sent to the application object or to a window. Each case
 * caches the Swedish settings, then changes LANG without going through the cache. It then sends an
 * unrelated FontChange event before the LocaleChange one, so a reread on any event would fail the
 * check.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ScopedLocaleEnvironment.h"
#include "system/Locale.h"

TEST(LocaleWatchTest, LocaleChangeReportedByQtRereadsTheEnvironment) {
  QWidget window;
  struct Case {
    const char* name;
    QObject* receiver;
  };
  const Case cases[] = {{"to the application", QCoreApplication::instance()},
                        {"to a window", &window}};
  ASSERT_TRUE(WatchLocaleChanges());
  // A second call must also return true.
  ASSERT_TRUE(WatchLocaleChanges());  // asking twice does no harm
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedLocaleEnvironment environment("LANG", "sv_SE.UTF-8");
    ASSERT_EQ(LocaleId(), 1053u);
    setenv("LANG", "en_US.UTF-8", 1);
    QEvent other(QEvent::FontChange);
    QCoreApplication::sendEvent(c.receiver, &other);
    EXPECT_EQ(LocaleId(), 1053u) << "only a locale change rereads";
    QEvent change(QEvent::LocaleChange);
    QCoreApplication::sendEvent(c.receiver, &change);
    EXPECT_EQ(LocaleId(), 1033u);
    EXPECT_EQ(ThousandSeparator(), u",");
  }
}
