#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The progress window while a host command starts (splash) and the plug-in's about
// box: one window, whichever look IsSplash set last. While it is loaded the whole
// application shows the busy pointer. It is loaded on first use (load()) and unloaded
// by its OK button, by unload() or with the drive window.
//
// Layout (twips): picture 120,120; title, version line, legal text and progress text
// on the right; the platform logo in place of the progress text in the about box;
// "Aditional Information" and the object server's version below; an engraved rule
// and the legal notice at the bottom; OK at the top right.
class fProgress : public QWidget
{
    Q_OBJECT

public:
    // The loaded window, or null.
    static fProgress *loaded();
    // The window, loading it (hidden) when needed.
    static fProgress &load();
    // Unloads the window if it is loaded.
    static void unload();

    ~fProgress() override;

    // Splash: progress text shown, no button, no logo. About box: the other way round.
    void setIsSplash(bool isSplash);
    bool isSplash() const { return m_isSplash; }

    // The progress text (the label `Status`).
    void setStatusText(const QString &text);
    QString statusText() const;

    // The file-open dialog `ComDlg` asking for a drive model's XIF file, starting in
    // `importStr`: the chosen file's full path, or "" on cancel or failure.
    QString DlgXIF(const QString &importStr);

private:
    fProgress();
    void buildLayout();
    void loadTexts();

    bool m_isSplash = true;
    QLabel *m_picSplash = nullptr;
    QLabel *m_lblTitle = nullptr;
    QLabel *m_lblVersion = nullptr;
    QLabel *m_lblLegal = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_imgTarvos = nullptr;
    QLabel *m_lblAditionalInfo = nullptr;
    QLabel *m_lblTarvosInfo = nullptr;
    QLabel *m_lblNotice = nullptr;
    QPushButton *m_cmdExit = nullptr;
};
