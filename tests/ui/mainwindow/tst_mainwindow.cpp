/*
 * Checks the main window's fixed layout, menus, calibration text, zoom steps, scroll bars and
 * redraws. The tests drive buttons, bars and actions, then read _state, the labels and the canvas.
 * Each test gets a new window from init and loses it in cleanup. loadMap gives a test an image
 * from positionImage at zoom 1 in a canvas of known size. Canvas pixels are mapped back to image
 * points with imagePointOf, so the pixel at canvas (0,0) tells which image point the view starts
 * at. Geometry is written in twips and converted with twipsToPixels before comparing.
 */
#include "ui/mainwindow/mainwindow.h"
#include "support/mainwindowtest.h"
#include "ui/platform/canvasfont.h"
#include "core/view/twips.h"
#include "core/state/programstate.h"
#include "ui/view/mapviewwidget.h"
#include "support/testimages.h"

#include <QAction>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace karte;
using namespace karte::test;

namespace {

} // namespace

class TestMainWindow : public karte::test::MainWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void titleIconAndBackground();
    void elements_data();
    void elements();
    void menus();
    void calibrationSummary_data();
    void calibrationSummary();
    void zoomLabel_data();
    void zoomLabel();
    void zoomWithoutMapIsUnlimited();
    void pageStepsAndMaximums_data();
    void pageStepsAndMaximums();
    void smallImageGetsMaximumOne();
    void droppingMaximumRedrawsAtTheNewPosition();
    void zoomKeepsTopLeftImagePoint();
    void scrollingRedraws();
    void windowSizeLaysOut();
    void minimisedDoesNothing();
    void largeScans();
    void overlayToggleRedrawsAndKeepsState();
    void endeClosesTheWindow();

private:
    // Both find a child by object name and assert that it exists, so a renamed widget is reported
    // here instead of as a null dereference later.
    QPushButton* button(const char* name) const;
    QScrollBar* bar(const char* name) const;
    // A map of width by height pixels in a canvas of the given size.
    void loadMap(int width, int height, QSize canvas);

};

void TestMainWindow::init()
{
    // Tests that need a visible window call show and wait for exposure themselves.
    createWindow();
}

void TestMainWindow::cleanup()
{
    closeWindow();
}

QPushButton* TestMainWindow::button(const char* name) const
{
    auto* b = _window->findChild<QPushButton*>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

QScrollBar* TestMainWindow::bar(const char* name) const
{
    auto* b = _window->findChild<QScrollBar*>(QString::fromLatin1(name));
    Q_ASSERT(b);
    return b;
}

void TestMainWindow::loadMap(int width, int height, QSize canvas)
{
    // The canvas is sized before the image, zoom and redraw, so the scroll maximums come from the
    // final size: a 900-wide map in a 545-wide canvas gives 900 − 545 = 355.
    _window->mapView()->resize(canvas);
    _window->setMapImage(positionImage(width, height), QStringLiteral("/karten/test.bmp"));
    _window->setZoom(1);
    _window->Zeichnen();
}

void TestMainWindow::titleIconAndBackground()
{
    QCOMPARE(_window->windowTitle(), QStringLiteral("Kartenauswertung0.7 - 7"));
    const QIcon icon = _window->windowIcon();
    QVERIFY(icon.availableSizes().contains(QSize(32, 32)));
    QVERIFY(icon.availableSizes().contains(QSize(16, 16)));
    QCOMPARE(_window->palette().color(QPalette::Window), QColor(192, 255, 192));
    QCOMPARE(_window->mapView()->cursor().shape(), Qt::CrossCursor);
    QCOMPARE(canvasFont().pointSizeF(), 6.75);
    QCOMPARE(canvasFont().weight(), QFont::Normal);
    // pi is held as a float, so it is compared as 3.1415927f. The zoom starts at 1.
    QCOMPARE(_state->pi, 3.1415927f);
    QCOMPARE(_state->mapView.z, 1.0f);
}

// Elements the layout does not move keep their designed place.
void TestMainWindow::elements_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("twips");
    QTest::newRow("lblkdatei") << "lblkdatei" << "" << QRect(0, 0, 3375, 255);
    QTest::newRow("lblgdatei") << "lblgdatei" << "lblgdatei" << QRect(0, 240, 3375, 255);
    QTest::newRow("lbltrack") << "lbltrack" << "Track" << QRect(0, 480, 3375, 255);
    // A null expected text skips the label comparison (lblkalib's text depends on the
    // calibration), while the empty string for lblkdatei requires an empty label.
    QTest::newRow("lblkalib") << "lblkalib" << QString() << QRect(0, 720, 7215, 255);
    QTest::newRow("ggroesser") << "ggroesser" << "++" << QRect(3480, 0, 375, 255);
    QTest::newRow("groesser") << "groesser" << "+" << QRect(3960, 0, 255, 255);
    QTest::newRow("orginal") << "orginal" << "0" << QRect(4320, 0, 255, 255);
    QTest::newRow("kleiner") << "kleiner" << "-" << QRect(4680, 0, 255, 255);
    QTest::newRow("kkleiner") << "kkleiner" << "--" << QRect(5040, 0, 375, 255);
    QTest::newRow("zoom") << "zoom" << "zoom" << QRect(5520, 0, 855, 255);
    QTest::newRow("cursorpos") << "cursorpos" << "Position" << QRect(3480, 360, 4575, 255);
}

void TestMainWindow::elements()
{
    QFETCH(QString, name);
    QFETCH(QString, text);
    QFETCH(QRect, twips);
    QWidget* widget = _window->findChild<QWidget*>(name);
    QVERIFY(widget);
    if (auto* l = qobject_cast<QLabel*>(widget); l && !text.isNull())
        QCOMPARE(l->text(), text);
    // Buttons are always compared, since none of the button rows has a null text.
    if (auto* b = qobject_cast<QPushButton*>(widget))
        QCOMPARE(b->text(), text);
    const QRect expected(twipsToPixels(twips.x()), twipsToPixels(twips.y()), twipsToPixels(twips.width()),
                         twipsToPixels(twips.height()));
    QCOMPARE(widget->geometry(), expected);
    // The map view and the bars are only checked for existence; their geometry follows the window
    // size and is tested in windowSizeLaysOut.
    for (const char* n : {"map", "xScroll", "yScroll"})
        QVERIFY(_window->findChild<QWidget*>(QString::fromLatin1(n)));
}

void TestMainWindow::menus()
{
    const QList<QAction*> top = _window->menuBar()->actions();
    QCOMPARE(top.size(), 2);
    QCOMPARE(top[0]->text(), QStringLiteral("Datei"));
    QCOMPARE(top[1]->text(), QStringLiteral("bearbeiten"));
    QStringList captions;
    // All nine "Datei" items must be plain commands, with no shortcut and not checkable.
    for (QAction* a : top[0]->menu()->actions()) {
        captions << a->text();
        QVERIFY(a->shortcut().isEmpty());
        QVERIFY(!a->isCheckable());
    }
    QCOMPARE(captions, QStringList({"Karte Laden", "Karte Abspeichern", "Kalibrierung exportieren",
                                    "Gipfelliste laden", "Gipfelliste speichern", "Gipfelliste als GPX speichern",
                                    "Track/GPS-Datei laden", "GPX-Datei laden", "Ende"}));
    const QList<QAction*> edit = top[1]->menu()->actions();
    QCOMPARE(edit.size(), 4);
    QCOMPARE(edit[0], _window->gmalenAction());
    QCOMPARE(edit[0]->text(), QStringLiteral("Gipfel einmalen"));
    QCOMPARE(edit[0]->objectName(), QStringLiteral("gmalen"));
    QVERIFY(edit[0]->isCheckable());
    // "Gipfel einmalen" starts checked.
    QVERIFY(edit[0]->isChecked());
    // Below it "Rückgängig", the one item with a shortcut, with nothing to
    // take back yet.
    QCOMPARE(edit[1]->text(), QStringLiteral("Rückgängig"));
    QCOMPARE(edit[1]->shortcut(), QKeySequence(QKeySequence::Undo));
    QVERIFY(!edit[1]->isEnabled());
    QCOMPARE(edit[2]->text(), QStringLiteral("Übersicht"));
    QVERIFY(edit[2]->shortcut().isEmpty());
    QCOMPARE(edit[3]->text(), QStringLiteral("Passpunkte"));
    QCOMPARE(edit[3]->objectName(), QStringLiteral("passpunkte"));
}

// Alpha is shown in degrees: 0.01 × 57.29578 = .5729578, and −0.0123 gives −.704738. In both rows
// the metres per pixel equal maß × about 111111.1 (0.0001 → 11.11111, 0.000025 → 2.777778). A
// negative angle replaces the blank after "Nordabweichung".
void TestMainWindow::calibrationSummary_data()
{
    QTest::addColumn<float>("alpha");
    QTest::addColumn<float>("maß");
    QTest::addColumn<QString>("expected");
    QTest::newRow("after start-up") << 0.0f << 0.0f << QStringLiteral("Nordabweichung 0° Maßstab:  0Meter/Pixel");
    QTest::newRow("positive")
        << 0.01f << 0.0001f << QStringLiteral("Nordabweichung .5729578° Maßstab:  11.11111Meter/Pixel");
    QTest::newRow("negative, no blank before the sign")
        << -0.0123f << 0.000025f << QStringLiteral("Nordabweichung-.704738° Maßstab:  2.777778Meter/Pixel");
}

void TestMainWindow::calibrationSummary()
{
    QFETCH(float, alpha);
    QFETCH(float, maß);
    QFETCH(QString, expected);
    _state->calibration.alpha = alpha;
    _state->calibration.maß = maß;
    // kartemalen is what rebuilds the label from the calibration values.
    _window->kartemalen();
    QCOMPARE(label("lblkalib")->text(), expected);
}

// One "+" multiplies z by 1.1892071, and four presses double it, so twelve give 8. With a map, z
// stays between 0.25 and 8: a thirteenth "+" and a ninth "−" change nothing.
void TestMainWindow::zoomLabel_data()
{
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<float>("z");
    QTest::addColumn<QString>("text");
    QTest::newRow("twelve +") << QStringList(12, "groesser") << 8.0f << " 8";
    QTest::newRow("thirteen + limited") << QStringList(13, "groesser") << 8.0f << " 8";
    QTest::newRow("four -") << QStringList(4, "kleiner") << 0.49999997f << " .5";
    QTest::newRow("eight - raised") << QStringList(8, "kleiner") << 0.25f << " .25";
    QTest::newRow("nine - stay") << QStringList(9, "kleiner") << 0.25f << " .25";
    // A press up and down again leaves float rounding (0.99999994, shown as " .9999999"); "0" sets
    // exactly 1.
    QTest::newRow("+ then -") << QStringList{"groesser", "kleiner"} << 0.99999994f << " .9999999";
    QTest::newRow("+ - 0") << QStringList{"groesser", "kleiner", "orginal"} << 1.0f << " 1";
    QTest::newRow("+ once") << QStringList{"groesser"} << 1.1892071f << " 1.189207";
    QTest::newRow("-- four times") << QStringList(4, "kkleiner") << 0.25f << " .25";
}

void TestMainWindow::zoomLabel()
{
    QFETCH(QStringList, presses);
    QFETCH(float, z);
    QFETCH(QString, text);
    loadMap(900, 600, QSize(545, 300));
    for (const QString& name : presses)
        QTest::mouseClick(button(name.toLatin1().constData()), Qt::LeftButton);
    // z is compared exactly, so the float results listed in the data must match to the last bit.
    QCOMPARE(_state->mapView.z, z);
    QCOMPARE(label("zoom")->text(), text);
}

void TestMainWindow::zoomWithoutMapIsUnlimited()
{
    _window->mapView()->resize(545, 300);
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(button("ggroesser"), Qt::LeftButton);
    // Five "++" from 1 give 32 = 2⁵: each "++" doubles, and without a map nothing caps it at 8.
    QCOMPARE(_state->mapView.z, 32.0f);
    QCOMPARE(label("zoom")->text(), QStringLiteral(" 32"));
    // Nothing was painted and the bars keep their start-up maximums.
    const QImage& canvas = _window->mapView()->canvasImage();
    // The canvas stays white and the bars keep their start-up maximums, because there is no map to
    // draw or scroll.
    QCOMPARE(canvas.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(canvas.pixel(544, 299), qRgb(255, 255, 255));
    QCOMPARE(bar("xScroll")->maximum(), 1000);
    QCOMPARE(bar("yScroll")->maximum(), 32767);

    // setMapImage sets the label and stores the image as RGB32, and setZoom(1) brings z back from
    // 32.
    _window->setMapImage(positionImage(900, 600), QStringLiteral("/karten/test.bmp"));
    _window->setZoom(1);
    QCOMPARE(_state->mapView.z, 1.0f);
    QCOMPARE(label("zoom")->text(), QStringLiteral(" 1"));
    QCOMPARE(label("lblkdatei")->text(), QStringLiteral("/karten/test.bmp"));
    QCOMPARE(_window->mapImage().size(), QSize(900, 600));
    QCOMPARE(_window->mapImage().format(), QImage::Format_RGB32);
}

void TestMainWindow::pageStepsAndMaximums_data()
{
    QTest::addColumn<QString>("zoomButton");
    QTest::addColumn<int>("pageStep");
    QTest::addColumn<int>("maximum");
    // 545-wide canvas: at z 1 the page step is 545/2 = 272 and the maximum is 900 − 545 = 355. At
    // z 2 the canvas shows 272.5 image pixels, so the step is 136 and the maximum is 900 − 272.5 =
    // 627.5, which comes out as 628.
    QTest::newRow("z 1") << "orginal" << 272 << 355;
    QTest::newRow("z 2") << "ggroesser" << 136 << 628;
}

void TestMainWindow::pageStepsAndMaximums()
{
    QFETCH(QString, zoomButton);
    QFETCH(int, pageStep);
    QFETCH(int, maximum);
    loadMap(900, 2000, QSize(545, 301));
    QTest::mouseClick(button(zoomButton.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(bar("xScroll")->pageStep(), pageStep);
    QCOMPARE(bar("xScroll")->maximum(), maximum);
    QCOMPARE(bar("xScroll")->singleStep(), 1);
    QCOMPARE(bar("xScroll")->minimum(), 0);
    // Neither bar tracks, so a drag does not redraw until the slider is released.
    QVERIFY(!bar("xScroll")->hasTracking());
    QVERIFY(!bar("yScroll")->hasTracking());
}

void TestMainWindow::smallImageGetsMaximumOne()
{
    // The 300 by 200 image is smaller than the 540 by 260 canvas, yet each bar's maximum is 1
    // rather than 0 or negative.
    loadMap(300, 200, QSize(540, 260));
    QCOMPARE(bar("xScroll")->maximum(), 1);
    QCOMPARE(bar("yScroll")->maximum(), 1);
    // Beyond the image the canvas is white.
    QCOMPARE(_window->mapView()->canvasImage().pixel(539, 259), qRgb(255, 255, 255));
    // The last image pixel sits at its own coordinates, so at z 1 the image is drawn unscaled from
    // the origin.
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(299, 199)), QPoint(299, 199));
}

void TestMainWindow::droppingMaximumRedrawsAtTheNewPosition()
{
    loadMap(900, 600, QSize(545, 200));
    QTest::mouseClick(button("ggroesser"), Qt::LeftButton);
    // At z 2 the maximum is 628 (see pageStepsAndMaximums), so 600 is accepted.
    bar("xScroll")->setValue(600);
    QCOMPARE(_state->mapView.sx, int16_t(600));

    // Back at z 1 the maximum falls to 355. The bar clamps 600 to 355, and the value change
    // triggers a redraw inside the zoom command.
    QTest::mouseClick(button("kkleiner"), Qt::LeftButton);
    QCOMPARE(_state->mapView.z, 1.0f);
    QCOMPARE(bar("xScroll")->maximum(), 355);
    QCOMPARE(bar("xScroll")->value(), 355);
    QCOMPARE(_state->mapView.sx, int16_t(355));
    // The nested redraw replaced the picture drawn for column 600.
    const QImage& canvas = _window->mapView()->canvasImage();
    QCOMPARE(imagePointOf(canvas.pixel(0, 0)), QPoint(355, 0));
    QCOMPARE(imagePointOf(canvas.pixel(544, 0)), QPoint(899, 0));
}

void TestMainWindow::zoomKeepsTopLeftImagePoint()
{
    loadMap(900, 600, QSize(545, 200));
    bar("xScroll")->setValue(100);
    bar("yScroll")->setValue(50);
    // At z 1, canvas (0,0) shows the bars' position directly.
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(0, 0)), QPoint(100, 50));
    QTest::mouseClick(button("ggroesser"), Qt::LeftButton);
    QCOMPARE(_state->mapView.sx, int16_t(100));
    QCOMPARE(_state->mapView.sy, int16_t(50));
    const QImage& canvas = _window->mapView()->canvasImage();
    // At z 2 each image pixel covers two by two canvas pixels, so (0,0) and (1,1) show (100,50)
    // and (2,2) shows (101,51). The top-left point is kept, not the centre.
    QCOMPARE(imagePointOf(canvas.pixel(0, 0)), QPoint(100, 50));
    QCOMPARE(imagePointOf(canvas.pixel(1, 1)), QPoint(100, 50));
    QCOMPARE(imagePointOf(canvas.pixel(2, 2)), QPoint(101, 51));
}

void TestMainWindow::scrollingRedraws()
{
    loadMap(900, 600, QSize(545, 200));
    QScrollBar* x = bar("xScroll");
    x->triggerAction(QAbstractSlider::SliderPageStepAdd);
    // One page step is half the 545-pixel canvas: 272.
    QCOMPARE(x->value(), 272);
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(0, 0)), QPoint(272, 0));
    bar("yScroll")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    // A single step on the vertical bar moves one image row and redraws at once.
    QCOMPARE(_state->mapView.sy, int16_t(1));
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(0, 0)), QPoint(272, 1));
}

void TestMainWindow::windowSizeLaysOut()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _window->resize(900, 700);
    QTRY_COMPARE(_window->centralWidget()->size().width(), 900);
    const QSize inner = _window->centralWidget()->size();
    // The layout is computed in twips. The map starts at (50, 960), and its width and height leave
    // 50 + 255 twips and 960 + 255 twips for the margin and the 255-twip bars.
    const int sw = pixelsToTwips(inner.width());
    const int sh = pixelsToTwips(inner.height());
    auto px = [](int twips) { return twipsToPixels(twips); };
    QTRY_COMPARE(_window->mapView()->geometry(), QRect(px(50), px(960), px(sw - 305), px(sh - 1215)));
    QCOMPARE(bar("yScroll")->geometry(), QRect(px(sw - 255), px(960), px(255), px(sh - 1215)));
    QCOMPARE(bar("xScroll")->geometry(), QRect(px(50), px(sh - 255), px(sw - 305), px(255)));
    // The canvas image follows the map view's size.
    QCOMPARE(_window->mapView()->canvasImage().size(), _window->mapView()->size());

    // Too small for the canvas: it keeps at least one pixel and nothing fails.
    _window->setMapImage(positionImage(300, 200), QStringLiteral("/karten/test.bmp"));
    // A 10 by 10 window leaves no room for the map; the redraw must still keep a canvas of at
    // least one pixel each way.
    _window->resize(10, 10);
    _window->kartemalen();
    QVERIFY(_window->mapView()->canvasSize().width() >= 1);
    QVERIFY(_window->mapView()->canvasSize().height() >= 1);
}

void TestMainWindow::minimisedDoesNothing()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    _window->kartemalen();
    const QRect before = _window->mapView()->geometry();
    _window->setWindowState(Qt::WindowMinimized);
    QVERIFY(_window->isMinimized());
    // Changed while minimised, so the label below must still show the old scale of 0.
    _state->calibration.maß = 0.0001f;
    _window->centralWidget()->resize(300, 200);
    // While minimised, kartemalen changes neither the geometry nor the label.
    _window->kartemalen();
    QCOMPARE(_window->mapView()->geometry(), before);
    QCOMPARE(label("lblkalib")->text(), QStringLiteral("Nordabweichung 0° Maßstab:  0Meter/Pixel"));
    // Restoring the window redraws, which brings in the new scale.
    _window->setWindowState(Qt::WindowNoState);
    QCOMPARE(label("lblkalib")->text(), QStringLiteral("Nordabweichung 0° Maßstab:  11.11111Meter/Pixel"));
}

// Scans beyond what a scroll bar or Qt's default decoding limit holds.
void TestMainWindow::largeScans()
{
    // Beyond what a bar holds, the bar counts in steps of two pixels, and
    // its end shows the map's last column.
    loadMap(40000, 20, QSize(545, 200));
    // The pixel maximum 40000 − 545 = 39455 does not fit a bar, so the bar counts two pixels per
    // step: half of 39455, rounded up, is 19728. The last step maps to 39455, not to 39456.
    QCOMPARE(bar("xScroll")->maximum(), 19728);
    QCOMPARE(bar("yScroll")->maximum(), 1);
    bar("xScroll")->setValue(19728);
    QCOMPARE(_state->mapView.sx, 39455);
    // Both sides are taken modulo 4096, so only the column's residue is compared.
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(0, 0)).x() % 4096, 39455 % 4096);
    QCOMPARE(imagePointOf(_window->mapView()->canvasImage().pixel(544, 0)).x() % 4096, 39999 % 4096);
    // One step back is two pixels; positions in between stay exact when
    // the view is moved otherwise (the keys, a drag).
    bar("xScroll")->setValue(19727);
    QCOMPARE(_state->mapView.sx, 39454);

    // A canvas one pixel wide at zoom 8 still gets a usable page step.
    _window->mapView()->resize(1, 1);
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(button("ggroesser"), Qt::LeftButton);
    QCOMPARE(_state->mapView.z, 8.0f);
    QCOMPARE(bar("xScroll")->pageStep(), 1);
    QCOMPARE(bar("yScroll")->pageStep(), 1);
}

// The command runs the whole layout and redraw, so whatever was drawn onto
// the canvas outside a redraw is gone afterwards.
void TestMainWindow::overlayToggleRedrawsAndKeepsState()
{
    loadMap(900, 600, QSize(545, 200));
    auto scribble = [this] { _window->mapView()->canvasImage().setPixel(0, 0, qRgb(1, 2, 3)); };
    auto topLeft = [this] { return _window->mapView()->canvasImage().pixel(0, 0); };
    scribble();
    QCOMPARE(topLeft(), qRgb(1, 2, 3));
    // The trigger must redraw immediately, so the scribbled pixel is replaced by image point (0,0)
    // with the overlay both off and on again.
    _window->gmalenAction()->trigger();
    QVERIFY(!_window->gmalenAction()->isChecked());
    QCOMPARE(imagePointOf(topLeft()), QPoint(0, 0));
    scribble();
    _window->gmalenAction()->trigger();
    QVERIFY(_window->gmalenAction()->isChecked());
    QCOMPARE(imagePointOf(topLeft()), QPoint(0, 0));
}

void TestMainWindow::endeClosesTheWindow()
{
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    QAction* ende = _window->findChild<QAction*>(QStringLiteral("ende"));
    QVERIFY(ende);
    QCOMPARE(ende->text(), QStringLiteral("Ende"));
    // The window must already be hidden by the time trigger returns.
    ende->trigger();
    QVERIFY(!_window->isVisible());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
