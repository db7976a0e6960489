#pragma once

#include <QMainWindow>

#include <memory>

class EditorSession;
class ObjectServer;
class ParameterFilter;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableView;

// The parameter editor's window over one session: search, groups, the table, the
// journal of writes and the messages; every command a button with a shortcut.
class EditorWindow : public QMainWindow
{
    Q_OBJECT

public:
    EditorWindow(ObjectServer &server, std::unique_ptr<EditorSession> session,
                 QWidget *parent = nullptr);
    ~EditorWindow() override;

    EditorSession &session() { return *m_session; }
    // Opens a comparison with a backup file; a refusal is shown and said.
    void openComparison(const QString &fileName);

private:
    QPushButton *button(const QString &text, const QKeySequence &key, const QString &description);
    void buildGroups();
    void updateCounts();
    void showJournal();
    void showConnection(const QString &problem);
    void note(const QString &text);
    // The parameter numbers of the selected rows.
    QList<int> selectedNumbers() const;
    void compareWithFile();
    void compareWithDrive();
    void resetAll();
    void saveBackup();
    void undoSelected();

    ObjectServer &m_server;
    std::unique_ptr<EditorSession> m_session;
    ParameterFilter *m_filter = nullptr;
    QLineEdit *m_search = nullptr;
    QCheckBox *m_changedOnly = nullptr;
    QCheckBox *m_differencesOnly = nullptr;
    QListWidget *m_groups = nullptr;
    QTableView *m_table = nullptr;
    QListWidget *m_journal = nullptr;
    QPlainTextEdit *m_messages = nullptr;
    QProgressBar *m_progress = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_state = nullptr;
    QLabel *m_counts = nullptr;
};
