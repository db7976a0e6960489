#pragma once

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class fMain;

// The automatic-motor-adaptation dialog: the operator confirms the two options (one
// motor only, output filter fitted), which are kept with the device, and OK runs the
// adaptation through the drive window. Not modal; Cancel and the window frame send
// nothing.
class fAma : public QDialog
{
    Q_OBJECT

public:
    // Loads the dialog (or brings the loaded one forward) and shows it.
    static fAma &open(fMain &window);
    static fAma *loaded();

    QCheckBox *chkSingleMotor() const { return m_singleMotor; }
    QCheckBox *chkFilter() const { return m_filter; }
    QPushButton *cmdOK() const { return m_ok; }
    QPushButton *cmdCancel() const { return m_cancel; }

    void cmdOK_Click();

private:
    explicit fAma(fMain &window);
    void load();

    QPointer<fMain> m_window;
    QLabel *m_label = nullptr;
    QGroupBox *m_frame = nullptr;
    QCheckBox *m_singleMotor = nullptr;
    QCheckBox *m_filter = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
};
