/*
 * Puts one text through two stages: the DriveTexts parsers, whose results must survive formatting
 * and a second parse, and then the inputs of two simulated drives on a virtual clock. The drives
 * live as long as the process, so their state carries over from one text to the next. A failed
 * check aborts. Without VSD_LIBFUZZER, the main at the end supplies the texts itself, from named
 * files or from seeds and repeatable mutations.
 */
#include "Clock.h"
#include "DriveTexts.h"
#include "PlatformError.h"
#include "SimulatedDrive.h"

#include <QCoreApplication>
#include <QFile>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        std::fprintf(stderr, "fuzz_netsimdrive: %s\n", what);
        std::abort();
    }
}

// What a parser takes must come back the same through the drive's own formatting.
void checkParsers(const QString &text)
{
    if (const auto command = DriveTexts::parsePresetCommand(text)) {
        check(command->index >= 0 && command->index <= 65535, "preset index out of range");
        // The answer is built with a fixed time, so only the index and the value are compared.
        const auto again = DriveTexts::parsePresetCommand(QString(DriveTexts::presetAnswer(
            command->index, command->value, QStringLiteral("1 00:00:00:00"))));
        check(again && again->index == command->index && again->value == command->value,
              "preset answer does not read back");
    }
    if (const auto bits = DriveTexts::parseBitWord(text))
        check(DriveTexts::parseBitWord(DriveTexts::formatBitWord(*bits)) == bits,
              "bit word does not read back");
    if (const auto value = DriveTexts::parseSwitch(text)) {
        // The state must match exactly, but the value may come back up to 0.05 off: 37.54
        // returning as 37.5 passes, as 37.4 it fails. The extra 1e-9 absorbs floating-point error
        // at the limit.
        const auto again = DriveTexts::parseSwitch(DriveTexts::formatSwitch(*value));
        check(again && again->state == value->state &&
                  std::fabs(again->value - value->value) <= 0.05 + 1e-9,
              "switch does not read back");
    }
    if (const auto number = DriveTexts::parseNumber(text))
        check(std::isfinite(*number), "number not finite");
    // The result is dropped: this call only has to return without crashing or throwing.
    DriveTexts::parseStateText(text);
}

// Member order matters: scope takes a reference to clock, and both must exist before the drives
// are constructed.
struct Drives
{
    VirtualClock clock;
    ScopedClock scope{clock};
    SimulatedDrive rzt{SimulatedDrive::Family::RZT};
    SimulatedDrive qx{SimulatedDrive::Family::QX};
};

// Every input of both drives takes the text (or refuses it with PlatformError), and
// the drives run on for a little virtual time.
void feedDrives(const QString &text)
{
    // Never deleted, so no drive destructor runs at exit, after main's QCoreApplication is gone.
    static Drives *drives = new Drives;
    for (SimulatedDrive *drive : {&drives->rzt, &drives->qx}) {
        for (const QString &name : drive->variableNames()) {
            if (!drive->isInput(name))
                continue;
            try {
                // The try surrounds a single write, so a refusal by one input still lets the next
                // ones receive the text.
                drive->writeInput(name, text);
            } catch (const PlatformError &) {
            }
        }
    }
    // Time moves once, after both drives have been written to, and outside the try: an exception
    // thrown here ends the run.
    drives->clock.advance(150);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    checkParsers(text);
    feedDrives(text);
    return 0;
}

#ifndef VSD_LIBFUZZER
namespace {

const char *const seeds[] = {
    "LN_RECALL 102 <0 0 0 0> 0 0:0:0:0",
    "LN_LEARN_CURRENT 971 <0 0 0 1> 14 09:05:07:00",
    "LN_LEARN_CURRENT 107 <0 0 0 2> 1 00:00:00:00",
    "LN_LEARN_CURRENT 202 <0 0 1 F4> 31 23:59:59:00",
    "LN_LEARN_CURRENT 803 <FF FF FF FF>",
    "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0",
    "1,1,1,1,1,1,1,0,0,0,1,0,0,0,0,1",
    "ST_ON",
    "ST_OFF",
    "1,1 1",
    "0,0 0",
    "100.0 -1",
    "37.5",
    "-163,84",
    "",
};

// A small deterministic generator, so every run mutates the same way.
struct Random
{
    // Must not be zero: the shifts and XORs in next() would then return zero forever.
    quint64 state = 0x9E3779B97F4A7C15ull;
    quint32 next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return quint32(state >> 32);
    }
    // Gives 0 to n - 1; the test for zero avoids a division by zero.
    quint32 below(quint32 n) { return n == 0 ? 0 : next() % n; }
};

std::string mutate(std::string text, Random &random)
{
    // Bytes are picked singly, so \xff or half of the pair \xc3\xa9 often makes invalid UTF-8 for
    // the decoder to cope with.
    static const std::string alphabet = "0123456789ABCDEFabcdef,.<>: -_LNRECAUTSOF\t\xff\xc3\xa9";
    const int edits = 1 + int(random.below(4));
    for (int i = 0; i < edits; ++i) {
        // Always a valid index unless the text is empty, when it is 0 and only the insertion below
        // has an effect.
        const size_t at = text.empty() ? 0 : random.below(quint32(text.size()));
        switch (random.below(5)) {
        case 0: // replace a character
            if (!text.empty())
                text[at] = alphabet[random.below(quint32(alphabet.size()))];
            break;
        case 1: // insert one
            text.insert(at, 1, alphabet[random.below(quint32(alphabet.size()))]);
            break;
        case 2: // delete one
            if (!text.empty())
                text.erase(at, 1);
            break;
        case 3: // repeat a piece
            // substr stops at the end of the text: in "37.5" at 2, a length of 8 copies just ".5"
            // and gives "37.5.5".
            if (!text.empty())
                text.insert(at, text.substr(at, 1 + random.below(8)));
            break;
        default: // cut the end off
            // Since at is below the size, this removes at least one character, and all of them
            // when at is 0.
            text.resize(at);
            break;
        }
    }
    return text;
}

void run(const std::string &input)
{
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.data()), input.size());
}

} // namespace

// Runs the files named on the command line, or else the seeds and 5000 mutations.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Named files are run as they are, without mutation, and the first unreadable one stops the
    // run with exit code 2.
    if (argc > 1) {
        for (int i = 1; i < argc; ++i) {
            QFile file(QString::fromLocal8Bit(argv[i]));
            if (!file.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            run(file.readAll().toStdString());
        }
        return 0;
    }
    std::vector<std::string> corpus(std::begin(seeds), std::end(seeds));
    for (const std::string &seed : corpus)
        run(seed);
    Random random;
    for (int i = 0; i < 5000; ++i) {
        // mutate takes its text by value, so the corpus entry stays unchanged for later rounds.
        std::string input = mutate(corpus[random.below(quint32(corpus.size()))], random);
        run(input);
        // Keep some mutants as further seeds, so mutations build on one another.
        if (corpus.size() < 200 && random.below(8) == 0)
            corpus.push_back(std::move(input));
    }
    std::printf("fuzz_netsimdrive: %zu seeds, 5000 mutations, no finding\n", std::size(seeds));
    return 0;
}
#endif
