/*
 * Checks the activity log at three levels: the model that stores the rows, the list view on a
 * model of its own, and the drive window that joins the two. In the window tests a report of a
 * request or a response goes in through the window, becomes one row of the model, and is read back
 * from the model and from the view's selection and scroll position. Responses move the selection
 * and requests do not, but both scroll the view. Positions mean something only in a view with a
 * real size, so the window is shown before rows are added, except where logging while hidden is
 * the point.
 */
#include "TestSupport.h"

#include "ActivityLogModel.h"
#include "Prompt.h"
#include "UniformListView.h"
#include "fMain.h"

#include <QAbstractItemModelTester>
#include <QAccessible>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Picture = ActivityLogModel::Picture;

// The drive window with its log, shown so that scrolling is real.
class LogTest : public ::testing::Test
{
protected:
    LogTest()
        : tester(window.logModel(), QAbstractItemModelTester::FailureReportingMode::Warning)
    {
        window.show();
    }

    // The picture is compared by its key, since two icons cannot be compared by what they show.
    QString pictureOf(int row) const
    {
        return model()->index(row, 0).data(ListRole::PictureKey).toString();
    }
    int selectedRow() const
    {
        // Gives -1 for no selection and also for more than one selected row, so each check for a
        // row number proves as well that it is the only one.
        const QModelIndexList rows = view()->selectionModel()->selectedIndexes();
        return rows.size() == 1 ? rows.first().row() : -1;
    }
    ActivityLogModel *model() const { return window.logModel(); }
    UniformListView *view() const { return window.controls().lstLog; }

    // The order of these members matters: they are built from top to bottom, and the tester takes
    // its model from the window.
    ScriptedPrompt prompt;
    fMain window;
    QAbstractItemModelTester tester;
};

TEST_F(LogTest, EachOperationAddsOneRowWithItsPicture)
{
    window.ReportReq(QStringLiteral("nviStartStop = ST_ON"));
    window.ReportRespOK(QStringLiteral("OK"));
    window.ReportRespERR(QStringLiteral("Device not responding"));
    // An empty text still makes a row of its own.
    window.ReportReq(QString());
    ASSERT_EQ(model()->rowCount(), 4);
    const QStringList texts = {QStringLiteral("nviStartStop = ST_ON"), QStringLiteral("OK"),
                               QStringLiteral("Device not responding"), QString()};
    const QStringList pictures = {QStringLiteral("REQ"), QStringLiteral("RESP_OK"),
                                  QStringLiteral("RESP_ERR"), QStringLiteral("REQ")};
    for (int row = 0; row < 4; ++row) {
        EXPECT_EQ(model()->index(row, 0).data().toString(), texts[row]);
        EXPECT_EQ(pictureOf(row), pictures[row]);
        EXPECT_FALSE(model()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
    }
}

TEST_F(LogTest, ResponsesAreSelectedAndRequestsLeaveTheSelectionAlone)
{
    window.ReportReq(QStringLiteral("Online"));
    EXPECT_EQ(selectedRow(), -1);
    window.ReportRespERR(QStringLiteral("failed"));
    // The request took row 0, so the first response is row 1.
    EXPECT_EQ(selectedRow(), 1);
    window.ReportRespOK(QStringLiteral("OK"));
    EXPECT_EQ(selectedRow(), 2);
    EXPECT_EQ(view()->currentIndex().row(), 2);
    window.ReportReq(QStringLiteral("Reset"));
    EXPECT_EQ(selectedRow(), 2);
}

TEST_F(LogTest, EveryNewRowIsScrolledIntoViewAndNoRowIsDropped)
{
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
        if (i % 2 == 0)
            window.ReportReq(QStringLiteral("request %1").arg(i));
        else
            window.ReportRespOK(QStringLiteral("answer %1").arg(i));
        // Checked after each row and not just at the end, and the first miss stops the test
        // instead of reporting thousands.
        ASSERT_TRUE(view()->isRowVisible(i)) << i;
    }
    ASSERT_EQ(model()->rowCount(), rows);
    EXPECT_EQ(model()->text(0), QStringLiteral("request 0"));
    EXPECT_EQ(model()->text(1234), QStringLiteral("request 1234"));
    EXPECT_EQ(model()->text(rows - 1), QStringLiteral("answer 2999"));
    EXPECT_GT(view()->firstVisibleRow(), 0);
    // A request after an answer: the answer stays selected, the request is in view.
    window.ReportReq(QStringLiteral("last"));
    // The last request is row 3000, while the selection stays on the answer in row 2999.
    EXPECT_EQ(selectedRow(), rows - 1);
    EXPECT_TRUE(view()->isRowVisible(rows));
}

TEST(HiddenLog, RowsLoggedWhileTheWindowIsHiddenAreInViewWhenItIsShown)
{
    ScriptedPrompt prompt;
    fMain window;
    for (int i = 0; i < 500; ++i)
        window.ReportRespOK(QStringLiteral("row %1").arg(i));
    window.show();
    // Showing a window leaves work in the event queue; the positions are read once that is done.
    QCoreApplication::processEvents();
    UniformListView *view = window.controls().lstLog;
    EXPECT_TRUE(view->isRowVisible(499));
    // The last page is in view: with 20 rows to a page, the first visible row would be 480. The
    // scroll bar counts in rows, so its value and its maximum are that same number.
    EXPECT_EQ(view->firstVisibleRow(), 500 - view->fullyVisibleRows());
    EXPECT_EQ(view->verticalScrollBar()->value(), view->firstVisibleRow());
    EXPECT_EQ(view->verticalScrollBar()->maximum(), view->firstVisibleRow());
}

TEST_F(LogTest, LongTextStaysOneRowInTheFixedColumn)
{
    // Taken before the long text arrives, to show that the column does not grow with it.
    const int width = view()->columnWidth();
    const QString verdict = QString(700, u'x') + QStringLiteral(" end");
    window.ReportRespOK(verdict);
    EXPECT_EQ(model()->rowCount(), 1);
    EXPECT_EQ(model()->text(0), verdict);
    EXPECT_EQ(view()->columnWidth(), width);
    EXPECT_EQ(view()->visualRect(model()->index(0, 0)).height(), view()->rowHeight());
}

TEST(ActivityLogModel, TextsAcrossStorageBlocksStayIntact)
{
    ActivityLogModel model;
    QAbstractItemModelTester tester(&model);
    model.addColumn(QStringLiteral("LOG"));
    // Large texts fill blocks unevenly; one is bigger than a whole block.
    const QList<QString> texts = {QString(30000, u'a'),
                                  QString(30000, u'b'),
                                  QString(30000, u'c'),
                                  QString(100000, u'd'),
                                  QStringLiteral("short \u00e9\u4e2d"),
                                  QString()};
    for (const QString &text : texts)
        model.append(text, Picture::Request);
    for (int row = 0; row < texts.size(); ++row)
        EXPECT_EQ(model.text(row), texts[row]) << row;
    // Emptying the model must also reset where texts are stored, so that the next one is row 0
    // again and reads back correctly.
    model.removeAllRows();
    EXPECT_EQ(model.rowCount(), 0);
    model.append(QStringLiteral("again"), Picture::ResponseOK);
    EXPECT_EQ(model.text(0), QStringLiteral("again"));
}

TEST(ActivityLogModel, OverheadPerRowStaysSmall)
{
    ActivityLogModel model;
    const int rows = 20000;
    size_t characters = 0;
    for (int i = 0; i < rows; ++i) {
        const QString text = QStringLiteral("nviRefPcnt = %1").arg(i);
        characters += size_t(text.size());
        model.append(text, Picture::Request);
    }
    // Bookkeeping plus unused block space, beyond the characters' own two bytes.
    EXPECT_LT(model.overheadBytes() / rows, 150u);
    EXPECT_GT(characters, 0u);
}

TEST_F(LogTest, KeyboardMovesTheSelectionAndTheViewIsAnAccessibleItemView)
{
    for (int i = 0; i < 50; ++i)
        window.ReportRespOK(QStringLiteral("row %1").arg(i));
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Home);
    EXPECT_EQ(selectedRow(), 0);
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(selectedRow(), 1);
    EXPECT_TRUE(view()->isRowVisible(1));
    QTest::keyClick(view(), Qt::Key_End);
    EXPECT_EQ(selectedRow(), 49);
    EXPECT_TRUE(view()->isRowVisible(49));

    // A click selects the row under the mouse.
    const QRect rect = view()->visualRect(model()->index(48, 0));
    ASSERT_TRUE(view()->viewport()->rect().contains(rect.center()));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, rect.center());
    EXPECT_EQ(selectedRow(), 48);
    EXPECT_EQ(view()->indexAt(rect.center()).row(), 48);

    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(view());
    ASSERT_NE(accessible, nullptr);
    EXPECT_NE(accessible->tableInterface(), nullptr);
}

TEST(UniformListView, PlacesRowsByNumberAndScrollsByRows)
{
    ActivityLogModel model;
    model.addColumn(QStringLiteral("LOG"));
    UniformListView view;
    // Exactly ten rows high, with the frame added at top and bottom; the row numbers below all
    // rest on this.
    view.resize(200, 10 * view.rowHeight() + 2 * view.frameWidth());
    view.setModel(&model);
    view.show();
    for (int i = 0; i < 100; ++i)
        model.append(QString::number(i), Picture::Request);
    EXPECT_EQ(view.fullyVisibleRows(), 10);
    view.scrollTo(model.index(50, 0));
    // Scrolling goes only as far as needed. Coming from above, row 50 becomes the last of ten, so
    // the first is 50 - 9 = 41 and row 50 starts nine rows down. Row 20 then lies above the page
    // and becomes its first row.
    EXPECT_EQ(view.firstVisibleRow(), 41);
    EXPECT_EQ(view.visualRect(model.index(50, 0)).top(), 9 * view.rowHeight());
    view.scrollTo(model.index(20, 0));
    EXPECT_EQ(view.firstVisibleRow(), 20);
    // One pixel into the fourth row from the top: 20 + 3 = 23.
    EXPECT_EQ(view.indexAt(QPoint(5, 3 * view.rowHeight() + 1)).row(), 23);
    view.scrollTo(model.index(99, 0), QAbstractItemView::PositionAtTop);
    EXPECT_EQ(view.firstVisibleRow(), 90); // no scrolling past the last page
}

} // namespace
