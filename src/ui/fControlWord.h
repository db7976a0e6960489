#pragma once

#include <QDialog>
#include <QPointer>

class QPushButton;
class QTreeWidget;
class fMain;

// The control-word editor: sixteen bits with check boxes, bit 0 first (keys "Bit0" to
// "Bit15"). OK writes the ticked bits to the drive through the drive window as
// sixteen digits separated by ","; Cancel and the window frame send nothing. Not
// modal; every opening starts afresh.
class fControlWord : public QDialog
{
    Q_OBJECT

public:
    // Unloads an open editor and loads a new one, hidden; it unloads itself.
    static fControlWord &load(fMain &window);
    static fControlWord *loaded();

    // Ticks the items from a control-word text (strWordState).
    void setControlWord(const QString &strWordState);
    // After a failed read: only Cancel is left.
    void setReadFailed();
    // The word that OK would write.
    QString controlWordText() const;

    QTreeWidget *lstControlWord() const { return m_list; }
    QPushButton *cmdOK() const { return m_ok; }
    QPushButton *cmdCancel() const { return m_cancel; }

    void cmdOK_Click();

private:
    explicit fControlWord(fMain &window);

    QPointer<fMain> m_window;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
