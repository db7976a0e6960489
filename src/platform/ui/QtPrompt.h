#pragma once

#include "Prompt.h"

// The real thing: QMessageBox, QFileDialog and the application's override cursor.
class QtPrompt final : public Prompt
{
public:
    Answer showMessage(const Message &message, QWidget *parent = nullptr) override;
    QString openFile(const FileDialog &dialog, QWidget *parent = nullptr) override;
    void setBusy(bool busy) override;
};
