#pragma once

#include <QWidget>

#include <functional>

class QPushButton;

// The small register window that a user sees when starting the plug-in without a
// switch: register, deregister (each may be pressed again) and exit. Closing it, by
// Exit, Esc or the close box, runs the plug-in's end operation.
class fRegisterPlugIn : public QWidget
{
    Q_OBJECT
public:
    // `endPlugIn` runs once when the window closes; without one the event loop is
    // told to exit.
    explicit fRegisterPlugIn(std::function<void()> endPlugIn, QWidget *parent = nullptr);

    QPushButton *bRegister() const { return m_register; }
    QPushButton *bDeregister() const { return m_deregister; }
    QPushButton *bExit() const { return m_exit; }

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    std::function<void()> m_endPlugIn;
    bool m_ended = false;
    bool m_centred = false;
    QPushButton *m_register;
    QPushButton *m_deregister;
    QPushButton *m_exit;
};
