/*
 * Builds the window's widgets and ties them to the session. Commands go from buttons and shortcuts
 * to the session, which answers with signals that refresh the journal, the counts, the progress
 * bar and the drive state, or with a refusal text that ends in the message pane. The table looks
 * at the session's model through a filter, so a row on screen is not a model row, and commands
 * pass parameter numbers instead. The constructor creates the widgets first and makes the
 * connections afterwards, because the handlers use members that must exist by then.
 */
#include "EditorWindow.h"

#include "EditorSession.h"
#include "ParameterFilter.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A group is a parameter number divided by 100, so group 3 gives "300–399" and group 0 gives
// "0–99".
QString rangeOfGroup(int group)
{
    return QStringLiteral("%1–%2").arg(group * 100).arg(group * 100 + 99);
}

// Makes the journal's line for one write, for example "310 Name: 5 → 7, confirmed (undo)". A write
// whose earlier value is not known shows "?" in its place.
QString journalText(const ParameterList &list, const JournalEntry &entry)
{
    // The lookup can give null; the line then keeps the number and leaves the name blank.
    const DriveParameter *parameter = list.find(entry.number);
    QString text = QStringLiteral("%1 %2: %3 → %4")
                       .arg(entry.number)
                       .arg(parameter ? parameter->name : QString())
                       .arg(entry.before ? QString::number(*entry.before) : QStringLiteral("?"))
                       .arg(entry.after);
    switch (entry.result) {
    case ParameterTableModel::RowState::Confirmed:
        text += QStringLiteral(", confirmed");
        break;
    case ParameterTableModel::RowState::NotTaken:
        text += QStringLiteral(", not taken");
        break;
    case ParameterTableModel::RowState::Unproven:
        text += QStringLiteral(", not proven");
        break;
    // Every state other than the three outcomes above reads as still waiting.
    default:
        text += QStringLiteral(", waiting");
        break;
    }
    // Zero already counts as an undo; only a negative value means that the write undoes nothing.
    // The two marks are independent, so an undo that was itself undone carries both.
    if (entry.undoes >= 0)
        text += QStringLiteral(" (undo)");
    if (entry.undone)
        text += QStringLiteral(" (undone)");
    return text;
}

} // namespace

// The window takes over the session but only refers to the server, which must therefore outlive
// it: compareWithDrive asks it for drives later.
EditorWindow::EditorWindow(ObjectServer &server, std::unique_ptr<EditorSession> session,
                           QWidget *parent)
    : QMainWindow(parent)
    , m_server(server)
    , m_session(std::move(session))
{
    EditorDrive &drive = m_session->drive();
    setWindowTitle(QStringLiteral("%1 (%2) – Parameter editor").arg(drive.path(), drive.family()));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);

    // The search box sits first, always in sight, and takes Ctrl+F from anywhere.
    auto *filterRow = new QHBoxLayout;
    auto *searchLabel = new QLabel(QStringLiteral("&Search:"), central);
    m_search = new QLineEdit(central);
    m_search->setPlaceholderText(QStringLiteral("number or words of the name"));
    m_search->setAccessibleName(QStringLiteral("Search"));
    m_search->setClearButtonEnabled(true);
    // The buddy makes the label's Alt+S move the focus into the search box.
    searchLabel->setBuddy(m_search);
    new QShortcut(QKeySequence::Find, this, [this] {
        m_search->setFocus();
        m_search->selectAll();
    });
    // Both boxes start without text. updateCounts writes it together with the current count, and
    // the mnemonics in that text ask for the same Alt+C and Alt+D as set here.
    m_changedOnly = new QCheckBox(central);
    m_changedOnly->setShortcut(QKeySequence(Qt::ALT | Qt::Key_C));
    m_differencesOnly = new QCheckBox(central);
    m_differencesOnly->setShortcut(QKeySequence(Qt::ALT | Qt::Key_D));
    // There is nothing to differ from until a comparison opens. Both ways of opening one enable
    // the box, and Close comparison disables it again.
    m_differencesOnly->setEnabled(false);
    filterRow->addWidget(searchLabel);
    filterRow->addWidget(m_search, 1);
    filterRow->addWidget(m_changedOnly);
    filterRow->addWidget(m_differencesOnly);
    layout->addLayout(filterRow);

    auto *commands = new QHBoxLayout;
    QPushButton *readAll =
        button(QStringLiteral("Read all"), Qt::Key_F5, QStringLiteral("Reads every parameter"));
    m_cancel = button(QStringLiteral("Cancel"), Qt::Key_Escape,
                      QStringLiteral("Stops Read all; what is read stays"));
    // Escape only clicks this button, and a disabled button ignores clicks, so Escape does nothing
    // until the progress signal reports a read.
    m_cancel->setEnabled(false);
    QPushButton *readRow =
        button(QStringLiteral("Read selected"), QKeySequence(Qt::CTRL | Qt::Key_R),
               QStringLiteral("Reads the selected rows again"));
    QPushButton *toDefault =
        button(QStringLiteral("Set to default"), QKeySequence(Qt::CTRL | Qt::Key_D),
               QStringLiteral("Writes the default of the selected settings"));
    QPushButton *allDefaults = button(QStringLiteral("All to defaults…"), QKeySequence(),
                                      QStringLiteral("Writes the default of every setting, "
                                                     "after a question"));
    QPushButton *store = button(QStringLiteral("Store"), QKeySequence(Qt::CTRL | Qt::Key_S),
                                QStringLiteral("Writes the working values to the drive's "
                                               "non-volatile memory"));
    QPushButton *compareFile =
        button(QStringLiteral("Compare with backup…"), QKeySequence(Qt::CTRL | Qt::Key_O),
               QStringLiteral("Compares with a vsd-params backup file"));
    QPushButton *compareDrive =
        button(QStringLiteral("Compare with drive…"), QKeySequence(Qt::CTRL | Qt::Key_K),
               QStringLiteral("Compares with another drive of the family, live"));
    QPushButton *take =
        button(QStringLiteral("Take compared"), QKeySequence(Qt::CTRL | Qt::Key_T),
               QStringLiteral("Writes the compared values of the selected rows to this drive"));
    QPushButton *closeCompare = button(QStringLiteral("Close comparison"), QKeySequence(),
                                       QStringLiteral("Hides the compared column"));
    QPushButton *save =
        button(QStringLiteral("Save backup…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S),
               QStringLiteral("Saves the values shown as a vsd-params backup file"));
    // The order in this list is the order on screen. button() gives each one the window as parent,
    // and the layout then moves them into the central widget.
    for (QPushButton *b : {readAll, m_cancel, readRow, toDefault, allDefaults, store, compareFile,
                           compareDrive, take, closeCompare, save})
        commands->addWidget(b);
    commands->addStretch(1);
    layout->addLayout(commands);

    // The filter stands between the model and the table. Indexes taken from the table belong to
    // the filter and must not be used directly on the session's model.
    m_filter = new ParameterFilter(this);
    m_filter->setSourceModel(&m_session->model());
    m_groups = new QListWidget(central);
    m_groups->setAccessibleName(QStringLiteral("Groups"));
    buildGroups();
    m_table = new QTableView(central);
    m_table->setAccessibleName(QStringLiteral("Parameters"));
    m_table->setModel(m_filter);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // AnyKeyPressed lets typing on a cell start the edit, which the Enter key of the search box
    // relies on when it moves to a value.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(ParameterTableModel::Number, 60);
    m_table->setColumnWidth(ParameterTableModel::Name, 300);
    m_table->setColumnWidth(ParameterTableModel::State, 220);
    // The column stays hidden while there is no comparison to fill it.
    m_table->setColumnHidden(ParameterTableModel::Compared, true);
    // Tab then leaves the table for the next widget instead of walking through its cells, so the
    // keyboard can get past a long table.
    m_table->setTabKeyNavigation(false);

    m_journal = new QListWidget(central);
    m_journal->setAccessibleName(QStringLiteral("Writes made in this window"));
    QPushButton *undo = button(QStringLiteral("Undo write"), QKeySequence(Qt::CTRL | Qt::Key_Z),
                               QStringLiteral("Writes back the value the selected write replaced"));
    auto *side = new QWidget(central);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(new QLabel(QStringLiteral("Writes made here:"), side));
    sideLayout->addWidget(m_journal, 1);
    sideLayout->addWidget(undo);

    auto *split = new QSplitter(central);
    split->addWidget(m_groups);
    split->addWidget(m_table);
    split->addWidget(side);
    // Index 1 is the table: it alone has a stretch factor, so it gets the extra width when the
    // window grows.
    split->setStretchFactor(1, 1);
    split->setSizes({110, 900, 260});
    layout->addWidget(split, 1);

    m_messages = new QPlainTextEdit(central);
    m_messages->setReadOnly(true);
    m_messages->setAccessibleName(QStringLiteral("Messages"));
    // Beyond 500 blocks the oldest ones are dropped, so a long session does not make the pane grow
    // without end.
    m_messages->setMaximumBlockCount(500);
    m_messages->setFixedHeight(90);
    layout->addWidget(m_messages);
    setCentralWidget(central);

    m_state = new QLabel(statusBar());
    m_state->setAccessibleName(QStringLiteral("Drive state"));
    m_counts = new QLabel(statusBar());
    m_counts->setAccessibleName(QStringLiteral("Counts"));
    m_progress = new QProgressBar(statusBar());
    m_progress->setAccessibleName(QStringLiteral("Read progress"));
    m_progress->setVisible(false);
    statusBar()->addWidget(m_state, 1);
    statusBar()->addWidget(m_counts);
    // A permanent widget stays in sight while note() shows a temporary message, which can cover
    // the two labels added before it.
    statusBar()->addPermanentWidget(m_progress);

    // Enter in the search box goes to the value of the first row shown, ready to type.
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        // With no row shown there is no value to go to, and the focus stays in the search box for
        // another try.
        if (m_filter->rowCount() == 0)
            return;
        m_table->setFocus();
        m_table->setCurrentIndex(m_filter->index(0, ParameterTableModel::Value));
    });
    // The filter is set before the counting, because updateCounts asks it how many rows are left.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_filter->setSearch(text);
        updateCounts();
    });
    connect(m_groups, &QListWidget::currentRowChanged, this, [this](int row) {
        // The row is -1 when the list has no current item. item() then gives null and the group
        // becomes -1, the same value that "All parameters" carries.
        QListWidgetItem *item = m_groups->item(row);
        m_filter->setGroup(item ? item->data(Qt::UserRole).toInt() : -1);
        updateCounts();
    });
    connect(m_changedOnly, &QCheckBox::toggled, m_filter, &ParameterFilter::setChangedOnly);
    connect(m_differencesOnly, &QCheckBox::toggled, m_filter, &ParameterFilter::setDifferencesOnly);
    connect(&m_session->model(), &ParameterTableModel::countsChanged, this,
            &EditorWindow::updateCounts);
    connect(m_session.get(), &EditorSession::message, this, &EditorWindow::note);
    connect(m_session.get(), &EditorSession::journalChanged, this, &EditorWindow::showJournal);
    connect(m_session.get(), &EditorSession::connectionChanged, this,
            &EditorWindow::showConnection);
    // A total of zero means that no read is running: the bar hides and Cancel goes off. The range
    // must be set before the value, because the bar ignores a value outside its range: with 0 to
    // 100 still in force, a value of 250 would be lost.
    connect(m_session.get(), &EditorSession::progress, this, [this](int done, int total) {
        m_progress->setVisible(total > 0);
        m_cancel->setEnabled(total > 0);
        m_progress->setRange(0, total);
        m_progress->setValue(done);
        m_progress->setFormat(QStringLiteral("Reading %v of %m"));
    });
    connect(readAll, &QPushButton::clicked, m_session.get(), &EditorSession::readAll);
    connect(m_cancel, &QPushButton::clicked, m_session.get(), &EditorSession::cancelReads);
    connect(readRow, &QPushButton::clicked, this, [this] {
        for (int number : selectedNumbers())
            m_session->readOne(number);
    });
    connect(toDefault, &QPushButton::clicked, this, [this] {
        // Each setting is handled by itself, so a refusal is noted and the remaining ones are
        // still tried.
        for (int number : selectedNumbers()) {
            const QString refusal = m_session->setDefault(number);
            if (!refusal.isEmpty())
                note(refusal);
        }
    });
    connect(allDefaults, &QPushButton::clicked, this, &EditorWindow::resetAll);
    connect(store, &QPushButton::clicked, m_session.get(), &EditorSession::store);
    connect(compareFile, &QPushButton::clicked, this, &EditorWindow::compareWithFile);
    connect(compareDrive, &QPushButton::clicked, this, &EditorWindow::compareWithDrive);
    connect(take, &QPushButton::clicked, this, [this] {
        const QList<int> numbers = selectedNumbers();
        // Both conditions are needed: an open comparison supplies the values and the selection
        // says which of them to take.
        if (!m_session->model().hasComparison() || numbers.isEmpty()) {
            note(QStringLiteral("Select rows of an open comparison first."));
            return;
        }
        note(QStringLiteral("%1 values to write from the comparison")
                 .arg(m_session->takeCompared(numbers)));
    });
    connect(closeCompare, &QPushButton::clicked, this, [this] {
        m_session->closeComparison();
        m_table->setColumnHidden(ParameterTableModel::Compared, true);
        // Unchecked before it is disabled. A box left checked would keep the differences filter
        // on, and the operator could no longer switch it off.
        m_differencesOnly->setChecked(false);
        m_differencesOnly->setEnabled(false);
    });
    connect(save, &QPushButton::clicked, this, &EditorWindow::saveBackup);
    connect(undo, &QPushButton::clicked, this, &EditorWindow::undoSelected);

    // The signal connected above tells only of later changes, so the state at the start is fetched
    // once here. A problem that already exists is also noted in the messages.
    showConnection(m_session->connectionProblem());
    // This first call also gives the two check boxes their text.
    updateCounts();
    resize(1280, 760);
    m_search->setFocus();
}

// Defined here because the header only declares EditorSession, and the unique_ptr needs the
// complete type to delete it. The session goes first; the child widgets follow in the base class's
// destructor.
EditorWindow::~EditorWindow() = default;

// Makes a command button whose tooltip is the description with the key added, such as "Reads every
// parameter (F5)". An empty key gives a button without a shortcut and a tooltip without brackets.
// The caller places the button and connects its click.
QPushButton *EditorWindow::button(const QString &text, const QKeySequence &key,
                                  const QString &description)
{
    auto *b = new QPushButton(text, this);
    b->setAccessibleDescription(description);
    if (!key.isEmpty()) {
        // The shortcut works wherever the focus is, the button stays in the tab order.
        auto *shortcut = new QShortcut(key, this);
        connect(shortcut, &QShortcut::activated, b, &QPushButton::click);
        b->setToolTip(description + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                      u')');
    } else {
        b->setToolTip(description);
    }
    return b;
}

// Fills the group list with one entry for each hundred that occurs. Parameters 5, 104, 120 and 310
// give groups 0, 1 and 3. The entries follow the order in which the parameter list first reaches
// them; nothing is sorted here.
void EditorWindow::buildGroups()
{
    auto *all = new QListWidgetItem(QStringLiteral("All parameters"), m_groups);
    // Group 0 is a real group, the numbers below 100, so "all" needs a value outside the range of
    // groups.
    all->setData(Qt::UserRole, -1);
    QList<int> groups;
    for (const DriveParameter &parameter : m_session->model().list().parameters()) {
        if (!groups.contains(parameter.number / 100))
            groups.append(parameter.number / 100);
    }
    for (int group : std::as_const(groups)) {
        auto *item = new QListWidgetItem(rangeOfGroup(group), m_groups);
        item->setData(Qt::UserRole, group);
    }
    // The constructor connects currentRowChanged only after this call, so this first selection is
    // not passed on to the filter.
    m_groups->setCurrentRow(0);
}

// Rewrites the texts that carry numbers. It reads the filter and the model afresh each time, so
// callers must change the filter before they call it.
void EditorWindow::updateCounts()
{
    const ParameterTableModel &model = m_session->model();
    m_changedOnly->setText(QStringLiteral("&Changed only (%1)").arg(model.changedCount()));
    if (model.hasComparison())
        m_differencesOnly->setText(
            QStringLiteral("&Differences only (%1)").arg(model.differenceCount()));
    else
        m_differencesOnly->setText(QStringLiteral("&Differences only"));
    QString counts =
        QStringLiteral("%1 of %2 parameters shown").arg(m_filter->rowCount()).arg(model.rowCount());
    // An empty table is put down to the search only when the box holds more than blanks. The text
    // is cut to 40 characters so that a long paste does not fill the status bar.
    if (m_filter->rowCount() == 0 && !m_search->text().trimmed().isEmpty())
        counts =
            QStringLiteral("No parameter matches \"%1\"").arg(m_search->text().trimmed().left(40));
    m_counts->setText(counts);
}

// Rebuilds the whole list, because the result or the undone mark of an older entry can change too.
// The rows must keep the order of the session's journal, since undoSelected passes a row number on
// as the journal index.
void EditorWindow::showJournal()
{
    // Read before clear(), which loses the current row.
    const int current = m_journal->currentRow();
    m_journal->clear();
    for (const JournalEntry &entry : m_session->journal())
        m_journal->addItem(journalText(m_session->model().list(), entry));
    // With no row current before, the last entry becomes current. For an empty journal this gives
    // -1, which selects nothing.
    m_journal->setCurrentRow(current >= 0 ? current : m_journal->count() - 1);
}

// An empty problem means online. The state label always changes, while a line in the messages is
// added only for a problem.
void EditorWindow::showConnection(const QString &problem)
{
    const EditorDrive &drive = m_session->drive();
    // This form of arg() replaces all markers in one pass, so a percent sign and digit inside a
    // path or problem text stays as it is.
    m_state->setText(
        problem.isEmpty()
            ? QStringLiteral("%1 (%2): online").arg(drive.path(), drive.family())
            : QStringLiteral("%1 (%2): %3").arg(drive.path(), drive.family(), problem));
    if (!problem.isEmpty())
        note(problem + QStringLiteral("; the table is kept, Read all (F5) tries again"));
}

// The pane keeps the whole text. The status bar has room for one line, so it shows only the first,
// for 8 seconds.
void EditorWindow::note(const QString &text)
{
    m_messages->appendPlainText(text);
    statusBar()->showMessage(text.section(u'\n', 0, 0), 8000);
}

// With no row selected, the row of the current cell counts, so a command also works right after
// moving with the keyboard. The list is empty when there is no current cell either. Callers get
// the numbers before they act, so a row that leaves the filter during their loop does not change
// what they handle.
QList<int> EditorWindow::selectedNumbers() const
{
    QList<int> numbers;
    const QModelIndexList rows = m_table->selectionModel()->selectedRows();
    // Asking by role works through the filter and does not depend on which column the index points
    // to.
    for (const QModelIndex &row : rows)
        numbers.append(row.data(ParameterTableModel::ParameterNumberRole).toInt());
    if (numbers.isEmpty() && m_table->currentIndex().isValid())
        numbers.append(
            m_table->currentIndex().data(ParameterTableModel::ParameterNumberRole).toInt());
    // The selection comes in no dependable order, so sorting makes the commands go through the
    // parameters by rising number.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void EditorWindow::compareWithFile()
{
    const QString fileName =
        QFileDialog::getOpenFileName(this, QStringLiteral("Compare with a backup file"), QString(),
                                     QStringLiteral("Parameter sets (*.txt);;All files (*)"),
                                     nullptr, QFileDialog::DontUseNativeDialog);
    if (!fileName.isEmpty())
        openComparison(fileName);
}

// Also serves the command line's compare option, so the refusal is put in a box as well as in the
// messages. A refusal returns before the column and the check box are touched, and they keep the
// state they had.
void EditorWindow::openComparison(const QString &fileName)
{
    const QString refusal = m_session->compareWithFile(fileName);
    if (!refusal.isEmpty()) {
        note(refusal);
        QMessageBox::warning(this, QStringLiteral("Backup refused"), refusal);
        return;
    }
    m_table->setColumnHidden(ParameterTableModel::Compared, false);
    m_differencesOnly->setEnabled(true);
}

// Offers the other drives of the same family on this network and compares with the chosen one. A
// failed listing, an empty list, a cancelled choice or a refusal ends the command and leaves the
// table's columns as they were.
void EditorWindow::compareWithDrive()
{
    QStringList paths;
    try {
        for (const DriveChoice &choice :
             EditorDrive::drives(m_server, m_session->drive().network())) {
            if (choice.family == m_session->drive().family() &&
                choice.path != m_session->drive().path())
                paths.append(choice.path + QStringLiteral("  [") + choice.state + u']');
        }
    } catch (const Refused &refused) {
        note(refused.message());
        return;
    }
    if (paths.isEmpty()) {
        note(QStringLiteral("The network has no other drive of the %1 family.")
                 .arg(m_session->drive().family()));
        return;
    }
    bool ok = false;
    // The list is not editable, so the answer is one of the lines built above. ok is false when
    // the operator cancels.
    const QString chosen = QInputDialog::getItem(this, QStringLiteral("Compare with drive"),
                                                 QStringLiteral("&Drive:"), paths, 0, false, &ok);
    if (!ok)
        return;
    // Cuts the state off again: "A/B/VSD  [state]" gives "A/B/VSD". The separator of two blanks
    // and a bracket must match the one used to build the lines.
    const QString refusal =
        m_session->compareWithDrive(chosen.section(QStringLiteral("  ["), 0, 0));
    if (!refusal.isEmpty()) {
        note(refusal);
        return;
    }
    m_table->setColumnHidden(ParameterTableModel::Compared, false);
    m_differencesOnly->setEnabled(true);
}

// The plan is made once, before the question, and the same plan is carried out after it, so the
// number the operator agrees to belongs to what is handed over.
void EditorWindow::resetAll()
{
    const EditorSession::DefaultsPlan plan = m_session->defaultsPlan();
    // Settings not yet read prevent this message. With none differing and 12 unknown, it would be
    // wrong to say that every setting holds its default, so the question appears and names the 12.
    if (plan.differing.isEmpty() && plan.unknown == 0) {
        note(QStringLiteral("Every setting holds its default; nothing to write."));
        return;
    }
    QString question = QStringLiteral("Write the default to %1 settings of %2?")
                           .arg(plan.differing.size())
                           .arg(m_session->drive().path());
    if (plan.unknown > 0)
        question += QStringLiteral("\n%1 settings have not been read and are left as they are "
                                   "(Read all first to include them).")
                        .arg(plan.unknown);
    // No is the default button, so pressing Enter without reading does not start the writes.
    const auto answer = QMessageBox::question(this, QStringLiteral("All to defaults"), question,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
    if (answer == QMessageBox::Yes)
        m_session->resetToDefaults(plan);
}

void EditorWindow::saveBackup()
{
    const QString fileName = QFileDialog::getSaveFileName(
        this, QStringLiteral("Save a backup file"), QString(),
        QStringLiteral("Parameter sets (*.txt)"), nullptr, QFileDialog::DontUseNativeDialog);
    if (fileName.isEmpty())
        return;
    // An empty answer means that the file was saved; otherwise it holds the reason why not.
    const QString why = m_session->saveBackup(fileName);
    note(why.isEmpty() ? QStringLiteral("Saved ") + fileName : why);
}

// The list shows the journal entry by entry, so the current row is also the index of the write to
// undo. undo() fills in the reason when it returns false; after a success nothing is noted here.
void EditorWindow::undoSelected()
{
    const int row = m_journal->currentRow();
    QString why;
    if (row < 0)
        note(QStringLiteral("Select a write to undo first."));
    else if (!m_session->undo(row, why))
        note(QStringLiteral("Cannot undo: ") + why);
}
