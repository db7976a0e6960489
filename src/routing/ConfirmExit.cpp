/*
 * Asks for confirmation when the director count is not zero, then runs the callback that ends the
 * plug-in.
 */
#include "ConfirmExit.h"

#include "ProductNames.h"
#include "Prompt.h"

QString ExitQuestion(qint16 directorCount)
{
    // Exactly 1 takes the singular text. A count of 0 would read "There are 0 directors", but
    // ConfirmExit() does not ask then.
    if (directorCount == 1)
        return QStringLiteral("A director is using this plug-in.  Exiting may cause the director "
                              "to experience errors.  Are you sure that you want to exit?");
    return QStringLiteral("There are ") + QString::number(directorCount) +
           QStringLiteral(" directors using this plug-in.  Exiting may cause the directors to "
                          "experience errors.  Are you sure that you want to exit?");
}

void ConfirmExit(qint16 directorCount, const std::function<void()> &endPlugIn, QWidget *parent)
{
    if (directorCount != 0) {
        Prompt::Message question{ExitQuestion(directorCount), PlugInDisplayName(),
                                 Prompt::Icon::None, Prompt::Buttons::YesNo};
        question.defaultButton = 1; // No
        // An answer other than Yes returns before the callback runs.
        if (Prompt::current().showMessage(question, parent) != Prompt::Answer::Yes)
            return;
    }
    if (endPlugIn)
        endPlugIn();
}
