/*
 * Turns the command line into one open drive and runs the editor window on it. The drive comes
 * from two arguments or from the chooser, then a session is opened and handed to the window, and
 * reading starts just before the event loop. Wrong arguments and a refused drive exit with 2, a
 * cancelled chooser with 0. The server is declared before the session and the window, so it is
 * destroyed after both.
 */
#include "EditorSession.h"
#include "EditorWindow.h"
#include "ServiceDriveHost.h"
#include "SimObjectServer.h"

#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>

#include <cstdio>

namespace {

// Lets the operator choose a network and one of its drives; false when cancelled.
bool chooseDrive(ObjectServer &server, QString &network, QString &path)
{
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Open a drive – Parameter editor"));
    auto *form = new QFormLayout(&dialog);
    auto *networks = new QComboBox(&dialog);
    networks->setAccessibleName(QStringLiteral("Network"));
    auto *drives = new QListWidget(&dialog);
    drives->setAccessibleName(QStringLiteral("Drives"));
    auto *problem = new QLabel(&dialog);
    problem->setWordWrap(true);
    auto *buttons =
        new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, &dialog);
    form->addRow(QStringLiteral("&Network:"), networks);
    form->addRow(QStringLiteral("&Drive:"), drives);
    form->addRow(problem);
    form->addRow(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(drives, &QListWidget::itemActivated, &dialog, &QDialog::accept);
    // Lists the drives of one network. The lambda refers to local variables, which is sound
    // because the dialog runs and ends inside this function. When the listing is refused, the list
    // stays empty and the reason appears below it.
    const auto fill = [&](const QString &name) {
        drives->clear();
        problem->clear();
        try {
            for (const DriveChoice &choice : EditorDrive::drives(server, name)) {
                auto *item = new QListWidgetItem(
                    QStringLiteral("%1   %2, %3").arg(choice.path, choice.family, choice.state),
                    drives);
                // The path is kept beside the visible text, so the choice does not have to be cut
                // out of the line again.
                item->setData(Qt::UserRole, choice.path);
            }
            drives->setCurrentRow(0);
        } catch (const Refused &refused) {
            problem->setText(refused.message());
        }
    };
    // Connected before the networks are added: the first one added becomes current and so fills
    // the drive list. In the reverse order the list would stay empty until the operator picked
    // another network.
    QObject::connect(networks, &QComboBox::currentTextChanged, &dialog, fill);
    try {
        networks->addItems(EditorDrive::networks(server));
    } catch (const Refused &refused) {
        problem->setText(refused.message());
    }
    dialog.resize(640, 360);
    // Open with an empty drive list counts as cancelled too. The two output strings are then left
    // untouched.
    if (dialog.exec() != QDialog::Accepted || !drives->currentItem())
        return false;
    network = networks->currentText();
    path = drives->currentItem()->data(Qt::UserRole).toString();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vsd-param-editor"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Every parameter of an RZT or QX drive: read, edit (each write proven by "
                       "reading it back), store, compare with a vsd-params backup or another "
                       "drive. Without arguments, a chooser of networks and drives opens."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("network"), QStringLiteral("the network's name"));
    parser.addPositionalArgument(QStringLiteral("path"),
                                 QStringLiteral("the drive's object path, e.g. "
                                                "Demo/System/Drives/RZT1/VSD"));
    QCommandLineOption compare(QStringLiteral("compare"),
                               QStringLiteral("opens a comparison with a backup FILE"),
                               QStringLiteral("FILE"));
    parser.addOption(compare);
    // Wrong arguments exit 2 as documented (process() would exit 1).
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "vsd-param-editor: %s\n", qPrintable(parser.errorText()));
        return 2;
    }
    // parse() only records the help option, so it is answered here. showHelp ends the program, and
    // coming before the count of arguments and the server it needs neither a drive nor a valid
    // pair.
    if (parser.isSet(help))
        parser.showHelp(0);
    const QStringList args = parser.positionalArguments();
    // No argument leads to the chooser and two name the drive; one, or three and more, are
    // refused.
    if (args.size() == 1 || args.size() > 2) {
        std::fputs("vsd-param-editor: give NETWORK and PATH, or nothing for the chooser\n", stderr);
        return 2;
    }

    std::unique_ptr<ObjectServer> server = createSharedObjectServer();
    QString network;
    QString path;
    if (args.size() == 2) {
        network = args[0];
        path = args[1];
    } else if (!chooseDrive(*server, network, path)) {
        return 0;
    }
    // The session's callback captures this reference to the server itself, so it stays valid as
    // long as the server lives, which is until main returns.
    ObjectServer &shared = *server;
    std::unique_ptr<EditorSession> session;
    try {
        session = std::make_unique<EditorSession>(shared, network, path,
                                                  [&shared] { return driveRestartsOf(shared); });
    } catch (const Refused &refused) {
        std::fprintf(stderr, "vsd-param-editor: %s\n", qPrintable(refused.message()));
        // Without a screen nobody could close the box: the standard error says it.
        const QString platform = QGuiApplication::platformName();
        if (platform != u"offscreen" && platform != u"minimal")
            QMessageBox::critical(nullptr, QStringLiteral("Parameter editor"), refused.message());
        return 2;
    }
    // The pointer is taken before the move leaves the unique_ptr empty. The window owns the
    // session from here on, so the pointer is good while the window exists.
    EditorSession *started = session.get();
    EditorWindow window(shared, std::move(session));
    window.show();
    // A refused file brings up a message box, and reading starts only after it is closed. The
    // editor then goes on without the comparison.
    if (parser.isSet(compare))
        window.openComparison(parser.value(compare));
    // The values arrive as they are read; the window is usable meanwhile.
    started->readAll();
    return app.exec();
}
