#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The parameters of a drive family that the parameter-set tool backs up, compares and
// restores, and that the simulated drive serves: one data file per family
// (share/parameters/<family>.params), compiled into the program.
struct DriveParameter
{
    // What may be done with a parameter.
    enum class Access {
        ReadWrite, // a setting: backed up and restored
        ReadOnly,  // a reading or an identity: backed up and compared, never written
        Command,   // an action (store, motor adaptation): never written by the tool
    };

    int number = 0;
    Access access = Access::ReadWrite;
    qint32 minimum = 0;
    qint32 maximum = 0;
    qint32 defaultValue = 0;
    // "-" for a plain number or a choice.
    QString unit;
    QString name;

    bool isWritable() const { return access == Access::ReadWrite; }
    // "Maximum frequency (0.1 Hz)", or the bare name when the unit is "-".
    QString label() const;
};

class ParameterList
{
public:
    // The families by the names the files and parameter sets use.
    static constexpr const char16_t *kRZT = u"RZT";
    static constexpr const char16_t *kQX = u"QX";

    // The compiled-in list of a family ("RZT" or "QX"); empty for another name.
    static const ParameterList &family(const QString &familyName);
    // The family name of a drive family flag (true: QX).
    static QString familyName(bool qxDrive) { return QString::fromUtf16(qxDrive ? kQX : kRZT); }

    // Parses a list file; lines that cannot be read are reported in `errors` with
    // their line number and left out.
    static ParameterList parse(const QString &data, QStringList *errors = nullptr);

    const QList<DriveParameter> &parameters() const { return m_parameters; }
    // The parameter with this number, or null.
    const DriveParameter *find(int number) const;
    bool isEmpty() const { return m_parameters.isEmpty(); }
    qsizetype size() const { return m_parameters.size(); }

private:
    QList<DriveParameter> m_parameters;
};
