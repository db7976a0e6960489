#pragma once

#include <QString>

#include <functional>

class QWidget;

// The operator's Exit: with no director attached the plug-in ends at once; otherwise
// the operator is asked (Yes/No, No by default) and Yes ends it.
void ConfirmExit(qint16 directorCount, const std::function<void()> &endPlugIn,
                 QWidget *parent = nullptr);

// The question for `directorCount` directors (1: the singular text).
QString ExitQuestion(qint16 directorCount);
