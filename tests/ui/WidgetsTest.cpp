/*
 * Operates the instrument widgets with key, wheel and mouse events or through the accessibility
 * interface, and compares their values and recorded signals with fixed numbers. The knob tests
 * share a fixture that builds a new knob with its signal spies for each test, so the counts start
 * at zero. The other tests build a widget of their own. Chart tests that look at the drawing show
 * the chart first and reach its series and axes through the returned view; the rest work on the
 * stored data alone.
 */
#include "TestSupport.h"

#include "CircularLed.h"
#include "LedSwitch.h"
#include "RotaryKnob.h"
#include "SevenSegmentDisplay.h"
#include "StripChart.h"

#include <QAccessible>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QSignalSpy>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include <cmath>

#include <gtest/gtest.h>

namespace {

// A knob with its notifications recorded.
class KnobTest : public ::testing::Test
{
protected:
    KnobTest()
    {
        // A fixed size puts the mouse positions of the drag test at known places: half of it is
        // (56.5, 48.5).
        knob.resize(113, 97);
        knob.show();
        knob.setFocus();
    }
    // Sends one vertical wheel event straight to the knob. The delta is in Qt's eighths of a
    // degree, so 120 is one notch of a common mouse wheel.
    void wheel(int delta)
    {
        const QPointF at(knob.width() / 2.0, knob.height() / 2.0);
        QWheelEvent event(at, knob.mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&knob, &event);
    }

    // Declared before the spies: members are built in this order, and each spy connects to the
    // knob in its initializer.
    RotaryKnob knob;
    QSignalSpy changed{&knob, &RotaryKnob::userChanged};
    QSignalSpy finished{&knob, &RotaryKnob::changeFinished};
    QSignalSpy keys{&knob, &RotaryKnob::keyPressed};
};

TEST_F(KnobTest, KeysAndWheelStepAsDesignedAndOnlyTheWheelEndsAChange)
{
    const struct
    {
        int key;
        // The value after the key, not the step. Each row builds on the one before: 0.5 + 0.5 + 1
        // gives 2, then 0.5, 1 and 0.5 lead back to 0.
        double expected;
    } steps[] = {{Qt::Key_Up, 0.5},   {Qt::Key_Right, 1.0},    {Qt::Key_PageUp, 2.0},
                 {Qt::Key_Down, 1.5}, {Qt::Key_PageDown, 0.5}, {Qt::Key_Left, 0.0}};
    for (const auto &step : steps) {
        QTest::keyClick(&knob, Qt::Key(step.key));
        EXPECT_DOUBLE_EQ(knob.value(), step.expected) << step.key;
    }
    EXPECT_EQ(changed.count(), 6);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(keys.count(), 0); // arrows and page keys carry no character

    wheel(120);
    EXPECT_DOUBLE_EQ(knob.value(), 1.0);
    // Two notches in one event move the value by 2 but count as one change and one end.
    wheel(240);
    EXPECT_DOUBLE_EQ(knob.value(), 3.0);
    wheel(60); // half a notch: nothing yet
    EXPECT_DOUBLE_EQ(knob.value(), 3.0);
    // The knob keeps an incomplete notch between events: 60 + 60 makes 120, one step of 1.
    wheel(60);
    EXPECT_DOUBLE_EQ(knob.value(), 4.0);
    // Six keys plus the three wheel events that moved the value. The first half notch reported
    // neither a change nor an end.
    EXPECT_EQ(changed.count(), 9);
    EXPECT_EQ(finished.count(), 3);
}

TEST_F(KnobTest, RangeEndsStopTheKnobWithoutNotifications)
{
    QTest::keyClick(&knob, Qt::Key_Down);
    EXPECT_DOUBLE_EQ(knob.value(), 0.0);
    // Only 0.2 is left below the end, less than the page step of 1, so the value is clamped to 100
    // and the key not ignored. This is the one user change counted below.
    knob.setValue(99.8);
    QTest::keyClick(&knob, Qt::Key_PageUp);
    EXPECT_DOUBLE_EQ(knob.value(), 100.0);
    QTest::keyClick(&knob, Qt::Key_Up);
    EXPECT_EQ(changed.count(), 1);
    knob.setValue(250);
    EXPECT_DOUBLE_EQ(knob.value(), 100.0);
}

TEST_F(KnobTest, ProgramChangesAreNotUserChanges)
{
    // Shows that setValue did notify, so the zero counts below mean that the user signals were
    // held back and not that nothing happened.
    QSignalSpy any(&knob, &RotaryKnob::valueChanged);
    knob.setValue(37.5);
    EXPECT_DOUBLE_EQ(knob.value(), 37.5);
    EXPECT_EQ(any.count(), 1);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(finished.count(), 0);
    EXPECT_EQ(knob.unit(), QStringLiteral("%"));
}

TEST_F(KnobTest, KeyPressesReportTheirCharacterCode)
{
    QTest::keyClick(&knob, Qt::Key_Return);
    QTest::keyClick(&knob, Qt::Key_Enter);
    QTest::keyClick(&knob, Qt::Key_A, Qt::NoModifier);
    ASSERT_EQ(keys.count(), 3);
    // The first index picks the emission, the second its argument. Return and the keypad's Enter
    // both give a carriage return, 13.
    EXPECT_EQ(keys[0][0].toInt(), 13);
    EXPECT_EQ(keys[1][0].toInt(), 13);
    // The code is that of the character, 97 for a small a, and not Qt::Key_A, which is 65.
    EXPECT_EQ(keys[2][0].toInt(), int('a'));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(KnobTest, DraggingChangesAndReleasingEndsTheChange)
{
    // Straight above the dial is the middle of the scale; to its right, higher values.
    const QPoint top(knob.width() / 2, 0);
    // The press alone sets the value from the pointer's place. The tolerance leaves room for the
    // whole pixel 56 where half the width is 56.5.
    QTest::mousePress(&knob, Qt::LeftButton, {}, top);
    EXPECT_NEAR(knob.value(), 50.0, 1.0);
    // Seen from the middle of the widget, this corner lies about 49 degrees clockwise from the
    // top, so a band is checked and not an exact value.
    QTest::mouseMove(&knob, QPoint(knob.width() - 1, 0));
    EXPECT_GT(knob.value(), 60.0);
    EXPECT_LT(knob.value(), 90.0);
    EXPECT_EQ(finished.count(), 0);
    QTest::mouseRelease(&knob, Qt::LeftButton, {}, QPoint(knob.width() - 1, 0));
    // A lower bound, since the press and the move each change the value. The end must come exactly
    // once per drag.
    EXPECT_GE(changed.count(), 2);
    EXPECT_EQ(finished.count(), 1);
}

TEST(LedSwitch, UserOperationReportsThePreviousStateAndProgramChangesDoNot)
{
    LedSwitch sw;
    sw.setText(QStringLiteral("On"));
    sw.resize(73, 33);
    sw.show();
    QSignalSpy operated(&sw, &LedSwitch::operated);
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_TRUE(sw.isOn());
    QTest::mouseClick(&sw, Qt::LeftButton);
    EXPECT_FALSE(sw.isOn());
    ASSERT_EQ(operated.count(), 2);
    // The argument is the state before the click: false for the click that switched on, true for
    // the one that switched off.
    EXPECT_FALSE(operated[0][0].toBool());
    EXPECT_TRUE(operated[1][0].toBool());
    // Leaves the switch on without a signal, so the toggle further down has to report true as the
    // previous state.
    sw.setOn(true);
    EXPECT_TRUE(sw.isOn());
    EXPECT_EQ(operated.count(), 2);
    // Assistive technology toggles without a click: that is an operation too.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&sw);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    EXPECT_FALSE(sw.isOn());
    ASSERT_EQ(operated.count(), 3);
    EXPECT_TRUE(operated[2][0].toBool());
}

TEST(CircularLed, IsSeventeenPixelsAndReportsClicks)
{
    CircularLed led;
    led.show();
    EXPECT_EQ(led.size(), QSize(17, 17));
    QSignalSpy clicked(&led, &CircularLed::clicked);
    QTest::mouseClick(&led, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    led.setOn(true);
    led.setOnColor(Qt::red);
    EXPECT_TRUE(led.isOn());
    // Lit, the lamp's middle shows its colour.
    const QImage image = led.grab().toImage();
    // The position is taken from the image's own size, since a grab is larger than the widget on a
    // scaled display. Bounds instead of pure red allow for shading.
    const QColor middle = image.pixelColor(image.width() / 2 + 2, image.height() / 2 + 2);
    EXPECT_GT(middle.red(), 150);
    EXPECT_LT(middle.green(), 100);

    // Assistive technology reads a button that is checked while lit, and presses it.
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&led);
    ASSERT_TRUE(accessible && accessible->actionInterface());
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_TRUE(accessible->state().checked);
    // The interface obtained above is asked again: its state follows the lamp.
    led.setOn(false);
    EXPECT_FALSE(accessible->state().checked);
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(clicked.count(), 2);
}

TEST(SevenSegmentDisplay, ShowsTheSetDecimals)
{
    SevenSegmentDisplay display;
    display.setDigitCount(6);
    display.setDecimals(3);
    display.setValue(47.5);
    EXPECT_EQ(display.shownText(), QStringLiteral("47.500"));
    // The value set before is formatted anew, without a second setValue.
    display.setDecimals(1);
    EXPECT_EQ(display.shownText(), QStringLiteral("47.5"));
    display.setSegmentColor(Qt::red);
    EXPECT_EQ(display.palette().color(QPalette::WindowText), QColor(Qt::red));
}

// The drawing (Qt Charts, in a module of its own) is loaded when the chart is first
// shown: what the chart held before is drawn then, and what comes later as it comes.
TEST(StripChart, TheDrawingComesWithTheFirstShowAndLooksAsDesigned)
{
    StripChart chart;
    chart.resize(400, 200);
    chart.addChannel(QStringLiteral("Speed (%)"), QColor(255, 0, 0), 0, 1);
    chart.appendTimeSlot(0.0);
    chart.setChannelValue(0, 0, 25);
    // Null is the regular answer before the first show, so callers of drawingWidget must expect
    // it.
    EXPECT_EQ(chart.drawingWidget(), nullptr);

    chart.show();
    auto *view = qobject_cast<QChartView *>(chart.drawingWidget());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->focusPolicy(), Qt::NoFocus);
    QChart *drawn = view->chart();
    // Gives the first axis of an orientation, or null: value(0) yields a null pointer on an empty
    // list, and the cast does so for another kind of axis.
    const auto axes = [&](Qt::Orientation orientation) {
        return qobject_cast<QValueAxis *>(drawn->axes(orientation).value(0));
    };
    ASSERT_NE(axes(Qt::Vertical), nullptr);
    ASSERT_NE(axes(Qt::Horizontal), nullptr);
    EXPECT_EQ(axes(Qt::Vertical)->min(), -100.0);
    EXPECT_EQ(axes(Qt::Vertical)->max(), 100.0);
    EXPECT_EQ(axes(Qt::Vertical)->tickCount(), 5);
    EXPECT_EQ(axes(Qt::Horizontal)->min(), 0.0);
    EXPECT_EQ(axes(Qt::Horizontal)->max(), 10.0);
    EXPECT_EQ(axes(Qt::Horizontal)->labelFormat(), QStringLiteral("%.1f"));
    EXPECT_EQ(axes(Qt::Vertical)->gridLineColor(), QColor(0, 255, 0));
    EXPECT_EQ(axes(Qt::Vertical)->labelsColor(), QColor(Qt::white));
    EXPECT_EQ(drawn->margins(), QMargins(5, 5, 5, 5));

    ASSERT_EQ(drawn->series().size(), 1);
    auto *series = qobject_cast<QLineSeries *>(drawn->series().at(0));
    ASSERT_NE(series, nullptr);
    EXPECT_EQ(series->name(), QStringLiteral("Speed (%)"));
    // The value stored before the show, with the slot's time as x and the channel's value as y.
    EXPECT_EQ(series->points(), QList<QPointF>{QPointF(0, 25)});
    chart.appendTimeSlot(0.5);
    chart.setChannelValue(0, 1, 30);
    const QList<QPointF> plotted = chart.plottedPoints(0);
    EXPECT_EQ(plotted.size(), 2);
    // Compared with the chart's own list, so that the drawing and the stored data cannot drift
    // apart.
    EXPECT_EQ(series->points(), plotted);
    chart.setAutoScale(true);
    chart.appendTimeSlot(12.0);
    // The slot at 12 passes the old end of 10, and the axis then ends 5 beyond it: 12 + 5 = 17.
    EXPECT_EQ(axes(Qt::Horizontal)->max(), 17.0);
}

TEST(StripChart, ChannelsSlotsAndValues)
{
    StripChart chart;
    // Adding a channel or a slot returns its index, counted from 0, which the value calls take.
    EXPECT_EQ(chart.addChannel(QStringLiteral("Speed (%)"), QColor(255, 0, 0), 0, 1), 0);
    EXPECT_EQ(chart.appendTimeSlot(0.0), 0);
    EXPECT_EQ(chart.appendTimeSlot(0.5), 1);
    chart.setChannelValue(0, 1, 48);
    chart.setChannelValue(0, 0, -12);
    EXPECT_EQ(chart.channelValue(0, 0), -12.0);
    EXPECT_EQ(chart.channelValue(0, 1), 48.0);
    // With two slots, 2 is the first index past the end, as is channel 1 with one channel. Value
    // calls throw here, whereas removing or replacing a channel out of range does nothing.
    EXPECT_THROW(chart.setChannelValue(0, 2, 1), std::out_of_range);
    EXPECT_THROW(chart.setChannelValue(1, 0, 1), std::out_of_range);

    // A second channel starts with no values in the existing slots.
    EXPECT_EQ(chart.addChannel(QStringLiteral("OutputHz"), QColor(128, 255, 255), 0, 1), 1);
    // NaN stands for a slot without a value. It is unequal even to itself, hence isnan and no
    // comparison.
    EXPECT_TRUE(std::isnan(chart.channelValue(1, 0)));
    // Later channels move down, so an index kept from before the removal no longer fits: OutputHz
    // goes from 1 to 0.
    chart.removeChannel(0);
    ASSERT_EQ(chart.channelCount(), 1);
    EXPECT_EQ(chart.channelName(0), QStringLiteral("OutputHz"));
    chart.removeChannel(5); // out of range: nothing
    EXPECT_EQ(chart.channelCount(), 1);

    chart.clearData();
    EXPECT_EQ(chart.slotCount(), 0);
    EXPECT_EQ(chart.appendTimeSlot(3.0), 0);
}

// Replacing a channel in place must leave what removing and adding it back leaves:
// its place, the new name and colour, a pen dimmed on an inactive chart, no values and
// no points, and the same series drawn by the same axes.
TEST(StripChart, ReplacingAChannelKeepsItsPlaceAndDropsItsValues)
{
    StripChart chart;
    chart.addChannel(QStringLiteral("Speed (%)"), QColor(255, 0, 0), 0, 1);
    chart.addChannel(QStringLiteral("OutputHz"), QColor(128, 255, 255), 0, 1);
    chart.appendTimeSlot(0.0);
    chart.appendTimeSlot(0.5);
    chart.setChannelValue(0, 0, 10);
    chart.setChannelValue(0, 1, 20);
    ASSERT_EQ(chart.plottedPoints(0).size(), 2);
    chart.show();
    auto *view = qobject_cast<QChartView *>(chart.drawingWidget());
    ASSERT_NE(view, nullptr);
    // Kept across the replacement: the checks below read this same object, so replaceChannel must
    // reuse the series and not delete it.
    auto *series = qobject_cast<QLineSeries *>(view->chart()->series().at(0));
    ASSERT_NE(series, nullptr);

    // Set before the replacement, so the new pen has to come out dimmed by itself.
    chart.setActive(false);
    chart.replaceChannel(0, QStringLiteral("DrvCurnt"), QColor(0, 0, 255), 1, 3);
    ASSERT_EQ(chart.channelCount(), 2);
    EXPECT_EQ(chart.channelName(0), QStringLiteral("DrvCurnt"));
    EXPECT_EQ(chart.channelName(1), QStringLiteral("OutputHz"));
    EXPECT_EQ(chart.channelColor(0), QColor(0, 0, 255));
    // darker(250) divides the brightness by 2.5, taking blue from 255 to about 102, while
    // channelColor still gives the full colour.
    EXPECT_EQ(series->pen().color(), QColor(0, 0, 255).darker(250));
    // The style argument 1 gives the dashed line, and the last argument, 3, is the width.
    EXPECT_EQ(series->pen().style(), Qt::DashLine);
    EXPECT_EQ(series->pen().width(), 3);
    EXPECT_EQ(series->attachedAxes().size(), 2);
    EXPECT_EQ(chart.channelPen(0), series->pen());
    EXPECT_TRUE(series->points().isEmpty());
    // The slots themselves stay, so both reads give NaN and do not throw.
    EXPECT_TRUE(std::isnan(chart.channelValue(0, 0)));
    EXPECT_TRUE(std::isnan(chart.channelValue(0, 1)));
    EXPECT_TRUE(chart.plottedPoints(0).isEmpty());

    // A value set afterwards is drawn as on a new channel.
    chart.setChannelValue(0, 1, 30);
    // Slot 0 is still empty and gives no point, which leaves the one at time 0.5.
    EXPECT_EQ(chart.plottedPoints(0), QList<QPointF>{QPointF(0.5, 30)});
    chart.replaceChannel(2, QStringLiteral("none"), Qt::red, 0, 1); // out of range: nothing
    EXPECT_EQ(chart.channelName(1), QStringLiteral("OutputHz"));
}

TEST(StripChart, AutoScaleGrowsTheTimeAxisWithHysteresis)
{
    StripChart chart;
    chart.addChannel(QStringLiteral("Speed (%)"), Qt::red, 0, 1);
    chart.appendTimeSlot(12.0);
    EXPECT_EQ(chart.xMaximum(), 10.0); // not while off
    // Switching on catches up with the slot already there: 12 + 5 = 17.
    chart.setAutoScale(true);
    EXPECT_EQ(chart.xMaximum(), 17.0);
    // 16 is still inside, so the axis stays. The 5 in reserve keep it from moving with each slot.
    chart.appendTimeSlot(16.0);
    EXPECT_EQ(chart.xMaximum(), 17.0);
    // Past 17, so the end is set anew: 17.5 + 5 = 22.5.
    chart.appendTimeSlot(17.5);
    EXPECT_EQ(chart.xMaximum(), 22.5);
    // Goes back to the initial 10 although auto scale is still on.
    chart.clearData();
    EXPECT_EQ(chart.xMaximum(), 10.0);
    chart.setActive(false);
    EXPECT_FALSE(chart.isActive());
}

} // namespace
