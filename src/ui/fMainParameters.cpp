// The drive window's parameter rows, Recall and Learn, the two Apply and Cancel
// buttons and the heartbeat property: the window side of the parameter exchange.

#include "fMain.h"

#include "ActivityReport.h"
#include "Clock.h"
#include "ControlTexts.h"
#include "FindConfigProperty.h"
#include "LedSwitch.h"
#include "ParameterExchange.h"
#include "PlatformError.h"
#include "ProductNames.h"
#include "Prompt.h"
#include "RotaryKnob.h"
#include "TextHelpers.h"
#include "WrapCheckBox.h"
#include "fAma.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>

#include <optional>

// What the window's drive operations share: the parameter exchange, logging into the
// window's activity log and using the drive context's preset handles.
struct DriveOperations final : ActivityReport
{
    // The two handles are passed as functions that look into the drive context when they are
    // called, not as copies. The window keeps one exchange while drives come and go, and copied
    // handles would still point at the drive that was open when the exchange was made.
    explicit DriveOperations(fMain &window)
        : window(window)
        , exchange(
              *this, [&window] { return window.driveContext().oNviParamCmd; },
              [&window] { return window.driveContext().oNvoParamResp; })
    {
    }
    void ReportReq(const QString &strLog) override { window.ReportReq(strLog); }
    void ReportRespOK(const QString &strLog) override { window.ReportRespOK(strLog); }
    void ReportRespERR(const QString &strLog) override { window.ReportRespERR(strLog); }

    // Held by reference, so these operations must not outlive the window; it keeps them itself in
    // m_driveOps.
    fMain &window;
    ParameterExchange exchange;
};

namespace {

// Rows 0 to 4 belong to the setup tab and bSetupDirty, rows 5 to 9 to the configuration tab and
// bConfigDirty. Loading, applying and marking rows all split at this number.
constexpr int kSetupRows = 5;
constexpr int kRows = 10;

QString text(int id)
{
    return TextSource::current().text(id);
}

void showError(const QString &description, const QString &title, QWidget *parent)
{
    Prompt::current().showMessage({description, title, Prompt::Icon::Critical}, parent);
}

} // namespace

namespace {

// The key filter of the value boxes. Only typed characters count: keys that move the
// cursor, delete, leave the box or run a shortcut neither mark a row nor are held
// back, so the boxes stay usable from the keyboard.
class ValueKeyFilter final : public QObject
{
public:
    // The window is the parent, so Qt deletes the filter together with it and m_window stays valid
    // for the filter's whole life.
    explicit ValueKeyFilter(fMain &window)
        : QObject(&window)
        , m_window(window)
    {
    }

    // Returning true swallows the key, returning false passes it on to the box. A key that changes
    // a value takes away the row's confirmed mark and sets the dirty flag of its tab, which the
    // Apply and load functions look at.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *box = qobject_cast<QLineEdit *>(watched);
        const auto *key = static_cast<QKeyEvent *>(event);
        // Delete is tested by its key code because it can carry a text of its own, unlike the
        // arrow keys, whose text is empty.
        if (!box || key->text().isEmpty() || key->key() == Qt::Key_Delete ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QChar typed = key->text().at(0);
        const bool backspace = key->key() == Qt::Key_Backspace;
        // Backspace is let through although it is a control character, since it changes the value.
        // Enter, Tab and Escape carry unprintable text too and leave the row's mark alone.
        if (!backspace && !typed.isPrint())
            return false;

        const fMain::Controls &c = m_window.controls();
        DriveContext &context = m_window.driveContext();
        // This test comes before the one for digits because a send time such as "0 0:1:30:0" needs
        // spaces and colons, which the parameter rows refuse.
        if (box == c.txtMaxSendT) {
            m_window.confirmedBoxes().set(box, false);
            context.bConfigDirty = true;
            return false;
        }
        // Only the single character is judged, not the number it becomes part of: "1-.2" can be
        // typed. WriteSetupRow tests the whole text before it goes to the drive.
        const bool accepted =
            backspace || (typed >= u'0' && typed <= u'9') || typed == u'-' || typed == u'.';
        const auto at = std::find(c.txtSetupCp.begin(), c.txtSetupCp.end(), box);
        if (at == c.txtSetupCp.end())
            return false;
        if (!accepted)
            return true;
        // The box's place in the array is its row number, so the box at place 4 marks the setup
        // tab and the one at place 5 the configuration tab.
        m_window.confirmedBoxes().set(box, false);
        if (at - c.txtSetupCp.begin() < kSetupRows)
            context.bSetupDirty = true;
        else
            context.bConfigDirty = true;
        return false;
    }

private:
    fMain &m_window;
};

} // namespace

// The exchange is made at its first use and then kept, so each read, write and store of the window
// goes through the same object.
ParameterExchange &fMain::parameterExchange()
{
    if (!m_driveOps)
        m_driveOps = std::make_shared<DriveOperations>(*this);
    return m_driveOps->exchange;
}

// To be called once for a window: a second call would connect each signal again, and one click on
// Apply would then run its handler twice.
void fMain::connectDriveControls()
{
    const Controls &c = m_ui;
    connect(c.cmdSetupApply, &QPushButton::clicked, this, &fMain::cmdSetupApply_Click);
    connect(c.cmdSetupCancel, &QPushButton::clicked, this, &fMain::cmdSetupCancel_Click);
    connect(c.cmdCfgApply, &QPushButton::clicked, this, &fMain::cmdCfgApply_Click);
    connect(c.cmdCancel, &QPushButton::clicked, this, &fMain::cmdCancel_Click);
    connect(c.cmdRead, &QPushButton::clicked, this, &fMain::cmdRead_Click);
    connect(c.CmdWrite, &QPushButton::clicked, this, &fMain::CmdWrite_Click);
    connect(c.cmdSw, &LedSwitch::operated, this, &fMain::cmdSw_Operated);
    connect(c.cmdReset, &LedSwitch::operated, this, &fMain::cmdReset_Operated);
    connect(c.knobSpeed, &RotaryKnob::userChanged, this, &fMain::knobSpeed_UserChanged);
    connect(c.knobSpeed, &RotaryKnob::changeFinished, this, &fMain::knobSpeed_ChangeFinished);
    connect(c.knobSpeed, &RotaryKnob::keyPressed, this, &fMain::knobSpeed_KeyPressed);
    connect(c.cmdAdvance, &QPushButton::clicked, this, &fMain::cmdAdvance_Click);
    // One filter serves all the boxes; it tells them apart by the watched object.
    auto *keys = new ValueKeyFilter(*this);
    for (QLineEdit *box : c.txtSetupCp)
        box->installEventFilter(keys);
    c.txtMaxSendT->installEventFilter(keys);
    // Learn's value box has no filter: "&H…" and "&O…" values are numbers too, and what
    // is none is refused when it is written.
    auto *readAgain = new QAction(this);
    readAgain->setObjectName(QStringLiteral("actReadTabAgain"));
    readAgain->setShortcut(QKeySequence(Qt::Key_F5));
    readAgain->setShortcutContext(Qt::WindowShortcut);
    // The shortcut works only once the action belongs to a widget; being the window's, it answers
    // whichever control has the focus.
    addAction(readAgain);
    connect(readAgain, &QAction::triggered, this, &fMain::ReadTabAgain);
}

// A red row is one whose text is not confirmed as the drive's value. A number outside 0 to 9 is
// never red, so ReadSetupRow turns it away without touching the array.
bool fMain::isRowRed(int row) const
{
    return row >= 0 && row < kRows && !m_confirmed.isConfirmed(m_ui.txtSetupCp.at(size_t(row)));
}

bool fMain::isMaxSendTimeRed() const
{
    return !m_confirmed.isConfirmed(m_ui.txtMaxSendT);
}

QString fMain::ReadParameter(const QString &index)
{
    return parameterExchange().ReadParameter(index);
}

// The result says whether the write was proven, not merely sent. A write that went out but was not
// proven gives false, although the rows may by then show the value that the drive reports to hold.
bool fMain::WriteParameter(const QString &index, const QString &value)
{
    const ParameterExchange::WriteResult result =
        parameterExchange().writeProven(index, value, QString());
    if (result.written && !result.held.isEmpty())
        ShowParameterValue(index, result.held);
    return result.proven;
}

// Asks only when there is something to warn of, and writes nothing itself: callers go on to write
// when it gives true.
bool fMain::ConfirmParameterWrite(const QString &index, const QString &value)
{
    const QString warning = ParameterExchange::writeWarning(m_context.bQXDrive, index, value);
    if (warning.isEmpty())
        return true;
    Prompt::Message message;
    message.text = warning + QStringLiteral("\n\nWrite it anyway?");
    message.title = ApplicationTitle();
    message.icon = Prompt::Icon::Warning;
    message.buttons = Prompt::Buttons::YesNo;
    // Enter keeps the drive as it is.
    message.defaultButton = 1;
    if (Prompt::current().showMessage(message, this) == Prompt::Answer::Yes)
        return true;
    // A declined write is logged like a request with an error for its answer, so the log shows
    // which value was held back and why.
    ReportReq(index + QStringLiteral(" = ") + value);
    ReportRespERR(QStringLiteral("Not written: ") + warning);
    return false;
}

bool fMain::StoreData()
{
    return parameterExchange().StoreData();
}

namespace {
// The row's parameter number for the drive family, from the text table.
QString rowIndex(const DriveContext &context, int row)
{
    // Row 3 takes its number from text 4103 on an RZT drive and 4203 on a QX drive. These are the
    // ids that label the rows on the page, so the number sent is the number the operator sees.
    return text((context.bQXDrive ? 4200 : 4100) + row);
}
} // namespace

// Brings a newly learned value to every place that shows this parameter. The numbers are compared
// as text after trimming, so "07" does not find a row labelled "7".
void fMain::ShowParameterValue(const QString &index, const QString &value)
{
    const QString number = index.trimmed();
    // An empty value counts as unknown, like "?": the row then shows "?" and turns red instead of
    // passing for a confirmed value.
    const bool known = !value.isEmpty() && value != QStringLiteral("?");
    for (int row = 0; row < kRows; ++row) {
        if (rowIndex(m_context, row) != number)
            continue;
        QLineEdit *box = m_ui.txtSetupCp.at(size_t(row));
        box->setText(known ? value : QStringLiteral("?"));
        m_confirmed.set(box, known);
    }
    if (m_ui.txtRParamInx->text().trimmed() == number)
        m_ui.txtRParamVal->setText(known ? value : QStringLiteral("?"));
}

// Marks a row as no longer known after another program has written its parameter. The box keeps
// its text and nothing is read here; the red mark and the dirty flag let the next load of the tab
// do that. A blank index matches all ten rows and so sets both flags.
void fMain::MarkParameterStale(const QString &index)
{
    const QString number = index.trimmed();
    for (int row = 0; row < kRows; ++row) {
        if (!number.isEmpty() && rowIndex(m_context, row) != number)
            continue;
        m_confirmed.set(m_ui.txtSetupCp.at(size_t(row)), false);
        (row < kSetupRows ? m_context.bSetupDirty : m_context.bConfigDirty) = true;
    }
}

// Reads the tab in front once more, also over values that were typed but not applied. The marks
// and the flag must be cleared first, because the load functions skip a tab that is not dirty and
// ReadSetupRow skips a row that is confirmed.
void fMain::ReadTabAgain()
{
    if (!m_context.bDriveReady)
        return;
    const int tab = m_ui.TabOptions->currentIndex();
    if (tab == 0) {
        FollowStartValues();
        return;
    }
    // Tab 0 has no rows and only reads the inputs again. Tab 2 takes rows 0 to 4; any other tab is
    // treated as the configuration tab, with rows 5 to 9 and the maximum send time.
    const bool setup = tab == 2;
    for (int row = setup ? 0 : kSetupRows; row < (setup ? kSetupRows : kRows); ++row)
        m_confirmed.set(m_ui.txtSetupCp.at(size_t(row)), false);
    if (setup) {
        m_context.bSetupDirty = true;
        LoadSetupTab();
    } else {
        m_confirmed.set(m_ui.txtMaxSendT, false);
        m_context.bConfigDirty = true;
        LoadConfigTab();
    }
}

// Text set from the program sends no key press, so the key filter does not see it and the marks
// have to be taken away here. Otherwise the last drive's values would stand as confirmed and the
// load would not replace them.
void fMain::ForgetDriveValues()
{
    for (QLineEdit *box : m_ui.txtSetupCp) {
        box->setText(QStringLiteral("?"));
        m_confirmed.set(box, false);
    }
    m_ui.txtMaxSendT->setText(QStringLiteral("?"));
    m_confirmed.set(m_ui.txtMaxSendT, false);
    m_ui.txtRParamVal->setText(QStringLiteral("?"));
}

// Gives true only when a value was read just now and confirmed. A row that is already confirmed
// gives false without a request to the drive.
bool fMain::ReadSetupRow(int row)
{
    if (!isRowRed(row))
        return false;
    QLineEdit *box = m_ui.txtSetupCp.at(size_t(row));
    const quint32 generation = m_context.iDriveGeneration;
    try {
        const ParameterExchange::ReadResult result =
            parameterExchange().read(rowIndex(m_context, row), text(4000 + row));
        // Another drive was configured while the read waited: its answer is not this
        // row's value.
        if (generation != m_context.iDriveGeneration)
            return false;
        // A failed read shows what the exchange returned in place of a value, but the row stays
        // red.
        if (result.failed) {
            box->setText(result.value);
            m_confirmed.set(box, false);
            return false;
        }
        // An empty answer that is not a failure leaves the box and its red mark as they were.
        if (result.value.isEmpty())
            return false;
        // Also "?" for an answer that could not be read: the row shows it, confirmed.
        box->setText(result.value);
        m_confirmed.set(box, true);
        return true;
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
        box->setText(QStringLiteral("?"));
        m_confirmed.set(box, false);
        return false;
    }
}

// The result tells whether the drive was proven to hold the value; the row's mark tells whether
// the box shows what the drive holds. The two can differ, so callers must not take one for the
// other.
bool fMain::WriteSetupRow(int row)
{
    if (row < 0 || row >= kRows)
        return false;
    QLineEdit *box = m_ui.txtSetupCp.at(size_t(row));
    try {
        if (!ParameterExchange::isWritable(box->text())) {
            // The row holds no value of the drive or no number: it is not written (it
            // would go out as 0); it stays red, so the next load reads it again.
            parameterExchange().write(rowIndex(m_context, row), box->text(), text(4000 + row));
            m_confirmed.set(box, false);
            return false;
        }
        // When the operator declines, the typed text stays in the box with its mark unchanged.
        if (!ConfirmParameterWrite(rowIndex(m_context, row), box->text()))
            return false;
        const ParameterExchange::WriteResult result = parameterExchange().writeProven(
            rowIndex(m_context, row), box->text(), text(4000 + row));
        if (!result.written)
            return false;
        // The row shows what the drive holds, also when it did not take the value.
        const bool known = !result.held.isEmpty() && result.held != QStringLiteral("?");
        if (known)
            box->setText(result.held);
        // With 50 typed and 40 held by the drive, the box changes to 40 and is confirmed. With
        // nothing or "?" held, the 50 stays in the box and the row turns red.
        m_confirmed.set(box, known);
        return result.proven;
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
        return false;
    }
}

void fMain::LoadSetupTab()
{
    if (!m_context.bOnline || !m_context.bSetupDirty)
        return;
    try {
        BusyPointer busy;
        const quint32 generation = m_context.iDriveGeneration;
        // Cleared before the reads, not after them: each read waits, and a row that fails or a
        // drive configured meanwhile sets the flag again. Clearing it at the end would wipe that
        // out and the rows would not be loaded.
        m_context.bSetupDirty = false;
        for (int row = 0; row < kSetupRows && generation == m_context.iDriveGeneration; ++row) {
            if (!ReadSetupRow(row))
                m_context.bSetupDirty = true;
        }
    } catch (const PlatformError &error) {
        showError(error.description(), ApplicationTitle(), this);
    }
}

// True means that the tab was gone through, not that each row was read: a failed row only sets the
// dirty flag again. StartDriveWindow passes this result on.
bool fMain::LoadConfigTab()
{
    if (!m_context.bOnline)
        return false;
    try {
        if (m_context.bConfigDirty) {
            BusyPointer busy;
            const quint32 generation = m_context.iDriveGeneration;
            m_context.bConfigDirty = false;
            for (int row = kSetupRows; row < kRows && generation == m_context.iDriveGeneration;
                 ++row) {
                if (!ReadSetupRow(row))
                    m_context.bConfigDirty = true;
            }
        }
        // Stands outside the dirty test because the send time has its own red mark: a box that
        // could not be read is tried again at each load, also when the rows need none.
        ReadMaxSendTime();
        return true;
    } catch (const PlatformError &error) {
        showError(error.description(), ApplicationTitle(), this);
        return false;
    }
}

// Writes all five setup rows, red or not, while the configuration tab writes only its red ones.
// The dirty flag is cleared only after a successful store with no row left out, so Apply can
// otherwise be used again.
void fMain::cmdSetupApply_Click()
{
    if (!m_context.bSetupDirty)
        return;
    bool allWritten = true;
    try {
        BusyPointer busy;
        bool skipped = false;
        for (int row = 0; row < kSetupRows; ++row) {
            // Tested before the write, which may replace the text in the box with the value the
            // drive holds.
            skipped =
                skipped || !ParameterExchange::isWritable(m_ui.txtSetupCp.at(size_t(row))->text());
            // The write stands on the left of && so that it runs for each row; the other way
            // round, the first failure would keep the remaining rows from being written.
            allWritten = WriteSetupRow(row) && allWritten;
        }
        // A row left out for "?" keeps the tab to be loaded again.
        if (StoreData())
            m_context.bSetupDirty = skipped;
    } catch (const PlatformError &error) {
        showError(error.description(), QStringLiteral("cmdSetupApply_Click"), this);
        return;
    }
    // The dialog opens only after all five rows were proven; one row that is "?", declined or not
    // taken keeps it closed.
    if (allWritten)
        fAma::open(*this);
}

void fMain::cmdSetupCancel_Click()
{
    // Typing has turned the changed rows red and the tab dirty, so an ordinary load brings back
    // the drive's values for just those rows.
    LoadSetupTab();
}

void fMain::cmdCfgApply_Click()
{
    if (!m_context.bConfigDirty)
        return;
    try {
        BusyPointer busy;
        const quint32 generation = m_context.iDriveGeneration;
        // Reports its own platform errors to the log instead of throwing them, so a refused send
        // time does not stop the rows from being written.
        WriteMaxSendTime();
        bool written = false;
        bool skipped = false;
        for (int row = kSetupRows; row < kRows; ++row) {
            if (!isRowRed(row))
                continue;
            const bool noValue =
                !ParameterExchange::isWritable(m_ui.txtSetupCp.at(size_t(row))->text());
            WriteSetupRow(row);
            Pause(ParameterExchange::kWaitMs);
            // Another drive was configured during the pause: the rest of these values
            // and the store belong to none of its settings.
            if (generation != m_context.iDriveGeneration)
                return;
            // With "12" in one red row and "?" in another, both flags end up true: the store runs
            // for the first, and bConfigDirty stays set for the second even when the store
            // succeeds.
            skipped = skipped || noValue;
            written = written || !noValue;
        }
        // The heartbeat alone needs no store command.
        if (!written)
            m_context.bConfigDirty = skipped;
        else if (StoreData())
            m_context.bConfigDirty = skipped;
    } catch (const PlatformError &error) {
        showError(error.description(), QStringLiteral("cmdCfgApply_Click"), this);
    }
}

void fMain::cmdCancel_Click()
{
    // Reads back the red rows and, if its box is red, the maximum send time.
    LoadConfigTab();
}

void fMain::cmdRead_Click()
{
    const quint32 generation = m_context.iDriveGeneration;
    const QString value = ReadParameter(m_ui.txtRParamInx->text());
    // If another drive was configured while the read waited, ForgetDriveValues has already put "?"
    // into this box, and the old drive's answer must not replace it.
    if (generation == m_context.iDriveGeneration)
        m_ui.txtRParamVal->setText(value);
}

void fMain::CmdWrite_Click()
{
    if (!ConfirmParameterWrite(m_ui.txtWParamInx->text(), m_ui.txtWParamVal->text()))
        return;
    if (!WriteParameter(m_ui.txtWParamInx->text(), m_ui.txtWParamVal->text())) {
        QString message = QStringLiteral("Unable to Write Parameter");
        // The fixed text stands in when the table cannot supply its own, so a failed lookup does
        // not hide the failed write from the operator.
        try {
            message = text(616);
        } catch (const PlatformError &) {
        }
        Prompt::current().showMessage({message, ApplicationTitle(), Prompt::Icon::Critical}, this);
        return;
    }
    // Reached only after a proven write, so a value the drive did not take never leads to a store
    // command from here.
    if (m_ui.chkStore->isChecked())
        StoreData();
}

Ref<ConfigProperty> fMain::FindConfigProperty(const QString &locator)
{
    // Without the leading :: the name would find this member function instead of the free one.
    return ::FindConfigProperty(locator, m_context.oDevice, m_context.oFXObject, Prompt::current());
}

namespace {
constexpr qint64 kMinimumMaxSendTimeMs = 100;

// A maximum send time "d h:m:s:ms" in milliseconds; none for another text, which the
// drive judges itself.
std::optional<qint64> MaxSendTimeMilliseconds(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^\\s*(\\d{1,5})\\s+(\\d{1,5}):(\\d{1,5}):(\\d{1,5}):(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 days = match.captured(1).toLongLong();
    const qint64 hours = match.captured(2).toLongLong();
    const qint64 minutes = match.captured(3).toLongLong();
    const qint64 seconds = match.captured(4).toLongLong();
    // "0 0:1:30:500" gives (1 * 60 + 30) * 1000 + 500 = 90500. The fields have no upper limit but
    // their five digits, so "0 0:0:90:0" counts as 90000, and even the largest text stays far
    // within 64 bits.
    return (((days * 24 + hours) * 60 + minutes) * 60 + seconds) * 1000 +
           match.captured(5).toLongLong();
}

// The heartbeat property: by name on RZT, by its type numbers on QX.
Ref<ConfigProperty> maxSendTimeProperty(fMain &window)
{
    // The property found is handed back unchecked; both callers pass it through requireObject
    // before they use it.
    const DriveContext &context = window.driveContext();
    if (context.bQXDrive)
        return window.FindConfigProperty(QStringLiteral("F:1/C:0:49"));
    return requireObject(
               requireObject(requireObject(context.oDevice)->Interface())->ConfigProperties())
        ->Item(QStringLiteral("SCPTmaxSndT"));
}
} // namespace

void fMain::ReadMaxSendTime()
{
    if (!isMaxSendTimeRed())
        return;
    try {
        // Looked up before the request is logged, so a property that cannot be found leaves only
        // an error in the log. The box then keeps its text and its red mark, and the next load
        // tries again.
        const Ref<ConfigProperty> property = maxSendTimeProperty(*this);
        ReportReq(QStringLiteral("Read SCPTmaxSndT"));
        m_ui.txtMaxSendT->setText(requireObject(property)->value());
        ReportRespOK(QStringLiteral("OK"));
        m_confirmed.set(m_ui.txtMaxSendT, true);
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
    }
}

void fMain::WriteMaxSendTime()
{
    if (!isMaxSendTimeRed())
        return;
    try {
        const Ref<ConfigProperty> property = maxSendTimeProperty(*this);
        ReportReq(QStringLiteral("Write SCPTmaxSndT"));
        // The number serves only the limit check. "0 0:0:0:50" gives 50 and is refused, leaving
        // the box red; "0 0:0:0:100" and "0 0:0:0:0" go to the drive.
        const std::optional<qint64> milliseconds =
            MaxSendTimeMilliseconds(m_ui.txtMaxSendT->text());
        // A drive resends every output that often: below its minimum it floods every
        // monitoring program, and the drive refuses it too. 0 switches the heartbeat off.
        if (milliseconds && *milliseconds > 0 && *milliseconds < kMinimumMaxSendTimeMs) {
            ReportRespERR(QStringLiteral("A maximum send time of %1 ms is below the %2 ms a "
                                         "drive takes at least; nothing was written.")
                              .arg(*milliseconds)
                              .arg(kMinimumMaxSendTimeMs));
            return;
        }
        // The drive gets the text as typed, not the milliseconds worked out above. Unlike a
        // parameter row, the box is confirmed as soon as this raises no error, without reading the
        // value back.
        requireObject(property)->setValue(m_ui.txtMaxSendT->text());
        ReportRespOK(QStringLiteral("OK"));
        m_confirmed.set(m_ui.txtMaxSendT, true);
    } catch (const PlatformError &error) {
        ReportRespERR(error.description());
    }
}
