/*
 * Holds the fixed table of recordable channels and turns a user's text into a channel or a status
 * bit. find() and fromColumn() scan the table, and the names of bits come from the resource texts
 * by word and bit number. parseBitSpec() fills a BitSpec from a number or a name; a name is proved
 * by describe(), which tries matches() on all 96 pairs of word and bit.
 */
#include "TraceChannels.h"

#include "Failure.h"
#include "ResourceTexts.h"

namespace TraceChannels {

namespace {

// The drive window's resource ids of the bit names: 10000 + 100 * word + bit.
constexpr int kBitNameIds = 10000;

// The text that marks a bit without a name of its own; bitName() replaces it by the bit's number.
const QString &unused()
{
    static const QString text = QStringLiteral("n/a");
    return text;
}

} // namespace

const QList<TraceChannel> &all()
{
    // Built on the first call and kept for the whole run. find() and fromColumn() return pointers
    // into this list, so it must not change afterwards.
    static const QList<TraceChannel> channels = [] {
        // For a variable named alike in both families. The unit is read as UTF-8 because of the
        // degree sign; the other texts are ASCII.
        const auto same = [](const char *key, const char *unit, const char *variable, int word) {
            const QString name = QString::fromLatin1(variable);
            return TraceChannel{QString::fromLatin1(key), QString::fromUtf8(unit), name, name,
                                word};
        };
        const QString word = QStringLiteral("word");
        return QList<TraceChannel>{
            same("speed", "%", "nvoOutputPcnt", -1),
            same("current", "A", "nvoDrvCurnt", -1),
            same("drive-status", "word", "nvoDrvStatus", 0),
            same("status", "word", "nvoStatusword", 1),
            same("alarm", "word", "nvoAlarmword", 2),
            TraceChannel{QStringLiteral("warning"), word, QStringLiteral("nvoWarning1"),
                         QStringLiteral("nvoWarning"), 3},
            TraceChannel{QStringLiteral("warning2"), word, QStringLiteral("nvoWarning2"), QString(),
                         4},
            TraceChannel{QStringLiteral("inputs"), word, QStringLiteral("nvoDigitlInput"),
                         QString(), 5},
            same("frequency", "Hz", "nvoOutputHz", -1),
            same("power", "kW", "nvoDrvPwr", -1),
            same("energy", "kWh", "nvoDrvEnrg", -1),
            same("voltage", "V", "nvoVoltage", -1),
            same("dc-voltage", "V", "nvoDCVoltage", -1),
            same("motor-temperature", "°C", "nvoTempMtr", -1),
            same("inverter-temperature", "°C", "nvoTempInvrtr", -1),
        };
    }();
    return channels;
}

QStringList defaultKeys()
{
    return {QStringLiteral("speed"),   QStringLiteral("current"), QStringLiteral("drive-status"),
            QStringLiteral("status"),  QStringLiteral("alarm"),   QStringLiteral("warning"),
            QStringLiteral("warning2")};
}

const TraceChannel *find(QStringView name)
{
    for (const TraceChannel &channel : all()) {
        // The test for an empty QX name keeps an empty search text from matching a channel that
        // has no QX variable.
        if (name.compare(channel.key, Qt::CaseInsensitive) == 0 ||
            name.compare(channel.rztVariable, Qt::CaseInsensitive) == 0 ||
            (!channel.qxVariable.isEmpty() &&
             name.compare(channel.qxVariable, Qt::CaseInsensitive) == 0))
            return &channel;
    }
    return nullptr;
}

const TraceChannel *fromColumn(QStringView column)
{
    for (const TraceChannel &channel : all()) {
        // The whole title must match, unit and case included: "speed (%)" is found, "speed" and
        // "Speed (%)" are not.
        if (column == channel.column())
            return &channel;
    }
    return nullptr;
}

QString wordLabel(int word)
{
    // The order follows the word numbers in the channel table, so both must change together.
    static const QString labels[] = {
        QStringLiteral("Drive status"),   QStringLiteral("Status word"),
        QStringLiteral("Alarm word"),     QStringLiteral("Warning word"),
        QStringLiteral("Warning word 2"), QStringLiteral("Digital inputs")};
    return word >= 0 && word < 6 ? labels[word] : QString();
}

QString bitName(int word, int bit)
{
    // Bit 8 of word 2 has the id 10000 + 200 + 8 = 10208. If its text is empty or "n/a", the name
    // becomes "bit 8".
    const QString name = ResourceTexts::text(kBitNameIds + 100 * word + bit);
    return name.isEmpty() || name == unused() ? QStringLiteral("bit %1").arg(bit) : name;
}

bool BitSpec::matches(int w, int b) const
{
    if (word >= 0 && w != word)
        return false;
    // A bit number decides alone; the name is compared only when no number was given.
    if (bit >= 0)
        return b == bit;
    return bitName(w, b).compare(name, Qt::CaseInsensitive) == 0;
}

QString BitSpec::describe() const
{
    QStringList names;
    // Six words of 16 bits. A name that several words share gives several entries, joined with
    // "or".
    for (int w = 0; w < 6; ++w) {
        for (int b = 0; b < 16; ++b) {
            if (matches(w, b))
                names.append(wordLabel(w) + QStringLiteral(": ") + bitName(w, b));
        }
    }
    return names.join(QStringLiteral(" or "));
}

namespace {

int findWord(QStringView text)
{
    for (int w = 0; w < 6; ++w) {
        if (text.compare(wordLabel(w), Qt::CaseInsensitive) == 0)
            return w;
    }
    // Not a label, so it may be a key or a variable name. A channel that is no status word, such
    // as "speed", gives -1 as well.
    const TraceChannel *channel = find(text);
    return channel && channel->isWord() ? channel->word : -1;
}

} // namespace

BitSpec parseBitSpec(const QString &text)
{
    BitSpec spec;
    QString rest = text.trimmed();
    const qsizetype colon = rest.indexOf(u':');
    if (colon >= 0) {
        const QString wordText = rest.left(colon).trimmed();
        spec.word = findWord(wordText);
        // ":8" ends here too, because an empty word matches no label and no channel.
        if (spec.word < 0)
            throw Refused(QStringLiteral("\"%1\" is no status word; the words are drive-status, "
                                         "status, alarm, warning, warning2 and inputs")
                              .arg(wordText.left(64)));
        rest = rest.mid(colon + 1).trimmed();
        bool number = false;
        const int bit = rest.toInt(&number);
        // Numbers count only after a colon: "alarm:8" gives word 2 and bit 8, "alarm:16" is
        // refused, and a bare "8" is looked up as a name. A numbered bit returns without the name
        // check, so a bit without a name can be chosen as well.
        if (number) {
            if (bit < 0 || bit > 15)
                throw Refused(
                    QStringLiteral("bit %1 is no bit of a 16-bit word (0 to 15)").arg(bit));
            spec.bit = bit;
            return spec;
        }
    }
    // Reached by a blank text and by "alarm:", since an empty rest is no number.
    if (rest.isEmpty())
        throw Refused(QStringLiteral("no bit is named"));
    spec.name = rest;
    // An empty description means that no pair matched, as when the name exists but not in the
    // given word.
    if (spec.describe().isEmpty())
        throw Refused(QStringLiteral("no status bit is named \"%1\"%2; bits are named as the drive "
                                     "window's status lists name them (\"Over Current\"), or by a "
                                     "word and a number (\"alarm:8\")")
                          .arg(rest.left(64),
                               spec.word >= 0 ? QStringLiteral(" in the ") + wordLabel(spec.word)
                                              : QString()));
    return spec;
}

} // namespace TraceChannels
