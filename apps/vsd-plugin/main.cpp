#include "CommandTable.h"

#include <QCoreApplication>
#include <QTextStream>

// Until the server and the window exist, the program lists the drive models it covers.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    FillCommandTable();
    QTextStream out(stdout);
    for (int slot = 0; slot < CommandTable::kSlots; ++slot) {
        const CommandEntry &entry = CommandTable::entry(slot);
        if (entry.sProgramId.isEmpty())
            continue;
        out << slot << u'\t' << entry.sProgramId << u'\t' << entry.sTemplateName << u'\t'
            << entry.sAppName << u'\n';
    }
    return 0;
}
