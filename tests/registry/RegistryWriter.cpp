// Writes `count` values and keys into the hives in `folder`, one write at a time, as a
// second process would: registry_writer <folder> <tag> <count>
#include "RegistryStore.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4)
        return 2;
    RegistryStore store(arguments.at(1));
    const QString tag = arguments.at(2);
    const int count = arguments.at(3).toInt();
    const RegistryKey top = RegistryKey::rootKey(RegistryRoot::LocalMachine);
    for (int i = 0; i < count; ++i) {
        RegistryKey shared;
        RegistryKey own;
        if (store.createKey(top, QStringLiteral("Shared"), shared) != RegistryResult::Ok ||
            store.setValue(shared, tag + QString::number(i), RegistryType::String,
                           QByteArray::number(i) + '\0') != RegistryResult::Ok ||
            store.createKey(shared, tag + u"\\Key" + QString::number(i), own) !=
                RegistryResult::Ok) {
            QTextStream(stderr) << "write " << i << " failed: " << store.lastFailure() << '\n';
            return 1;
        }
    }
    return 0;
}
