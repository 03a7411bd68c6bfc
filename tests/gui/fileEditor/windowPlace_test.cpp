/*
 * Checks window placement as plain rectangle arithmetic, with screens given as QRect values. Qt
 * Test pairs the two slots by name: the one ending in _data fills a table, and the other runs once
 * per row. Expected rectangles leave the frame out, so a final check adds it back and tests that
 * the whole still lies in the available area.
 */
#include <QtTest>

#include "fileEditor/windowPlace.h"

// The table stores its cells through Qt's meta-type system, which in Qt 5 knows QMargins only once
// it is declared.
Q_DECLARE_METATYPE(QMargins)

// Where a new window goes: within the available part of a screen, frame and
// all, as near the centre it is given as that allows.
class WindowPlaceTest : public QObject {
    Q_OBJECT

  private slots:
    void placeWithin_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("centre");
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QRect>("placed");
        const QRect screen(0, 0, 1280, 1024);
        const QRect panel(0, 30, 1280, 994); // a panel along the top
        const QRect second(1280, 0, 1024, 768);
        const QMargins none;
        // Left, top, right, bottom: a framed window loses 8 of the width and 32 of the height.
        const QMargins frame(4, 28, 4, 4);
        QTest::newRow("fits, centred")
            << QSize(800, 600) << QPoint(640, 512) << screen << none << QRect(240, 212, 800, 600);
        QTest::newRow("odd centre")
            << QSize(800, 600) << QPoint(641, 513) << screen << none << QRect(241, 213, 800, 600);
        QTest::newRow("off the right and the bottom, moved in")
            << QSize(800, 600) << QPoint(1200, 1000) << screen << none << QRect(480, 424, 800, 600);
        QTest::newRow("off the left and the top, moved in")
            << QSize(800, 600) << QPoint(-100, -50) << screen << none << QRect(0, 0, 800, 600);
        // Centring gives y = 100 - 300 = -200, which moves down to the panel's lower edge at 30.
        QTest::newRow("below the panel")
            << QSize(800, 600) << QPoint(640, 100) << panel << none << QRect(240, 30, 800, 600);
        QTest::newRow("the frame is inside too")
            << QSize(800, 600) << QPoint(0, 0) << screen << frame << QRect(4, 28, 800, 600);
        QTest::newRow("the frame, at the far corner")
            << QSize(800, 600) << QPoint(1280, 1024) << screen << frame
            << QRect(1280 - 4 - 800, 1024 - 4 - 600, 800, 600);
        QTest::newRow("larger than the screen, shrunk")
            << QSize(1600, 1200) << QPoint(640, 512) << screen << frame
            << QRect(4, 28, 1280 - 8, 1024 - 32);
        // Each axis is handled alone: the width is cut to 1280, while the height stays 300 and
        // centred, 512 - 150 = 362.
        QTest::newRow("wider only")
            << QSize(2000, 300) << QPoint(640, 512) << screen << none << QRect(0, 362, 1280, 300);
        QTest::newRow("on a second screen")
            << QSize(800, 600) << QPoint(1792, 384) << second << none << QRect(1392, 84, 800, 600);
        // Centring gives (240, 212); x moves right to 1280, and y moves up to 768 - 600 = 168.
        QTest::newRow("centre on the first screen, placed on the second")
            << QSize(800, 600) << QPoint(640, 512) << second << none << QRect(1280, 168, 800, 600);
        QTest::newRow("a small screen: the window's 800 x 600 and a frame")
            << QSize(800, 600) << QPoint(400, 300) << QRect(0, 0, 800, 600) << QMargins(2, 2, 2, 2)
            << QRect(2, 2, 796, 596);
    }
    void placeWithin() {
        QFETCH(QSize, size);
        QFETCH(QPoint, centre);
        QFETCH(QRect, available);
        QFETCH(QMargins, frame);
        QFETCH(QRect, placed);
        // The :: is needed because this slot's own name hides the free function.
        const QRect got = ::placeWithin(size, centre, available, frame);
        QCOMPARE(got, placed);
        // Reached only when got equals placed, so it also catches a row whose expected rectangle
        // breaks the rule.
        QVERIFY(available.contains(got.marginsAdded(frame)));
    }
};

// No application object is created, which is enough for value types such as QRect.
QTEST_APPLESS_MAIN(WindowPlaceTest)
#include "windowPlace_test.moc"
