/*
 * Turns fuzz bytes into text, runs it through the DriveTexts parsers, then writes it to the inputs
 * of two simulated drives. A preset, bit word or switch that parses has to survive formatting and
 * parsing again; a failed check aborts, so the fuzzer records the input. The drives keep their
 * state between inputs, so an outcome can depend on earlier ones.
 */
#include "Clock.h"
#include "DriveTexts.h"
#include "PlatformError.h"
#include "SimulatedDrive.h"

#include <QCoreApplication>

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
        std::fprintf(stderr, "fuzz_simdrive: %s\n", what);
        std::abort();
    }
}

// What a parser takes must come back the same through the drive's own formatting.
void checkParsers(const QString &text)
{
    if (const auto command = DriveTexts::parsePresetCommand(text)) {
        check(command->index >= 0 && command->index <= 65535, "preset index out of range");
        const auto again = DriveTexts::parsePresetCommand(QString(DriveTexts::presetAnswer(
            command->index, command->value, QStringLiteral("1 00:00:00:00"))));
        check(again && again->index == command->index && again->value == command->value,
              "preset answer does not read back");
    }
    if (const auto bits = DriveTexts::parseBitWord(text))
        check(DriveTexts::parseBitWord(DriveTexts::formatBitWord(*bits)) == bits,
              "bit word does not read back");
    if (const auto value = DriveTexts::parseSwitch(text)) {
        const auto again = DriveTexts::parseSwitch(DriveTexts::formatSwitch(*value));
        // The value may shift by 0.05, plus 1e-9 for floating-point error: 12.34 read back as 12.3
        // differs by 0.04 and passes. The state must match exactly.
        check(again && again->state == value->state &&
                  std::fabs(again->value - value->value) <= 0.05 + 1e-9,
              "switch does not read back");
    }
    if (const auto number = DriveTexts::parseNumber(text))
        check(std::isfinite(*number), "number not finite");
    DriveTexts::parseStateText(text);
}

struct Drives
{
    // Member order matters: the clock is installed before the drives are built and outlives them.
    VirtualClock clock;
    ScopedClock scope{clock};
    SimulatedDrive rzt{SimulatedDrive::Family::RZT};
    SimulatedDrive qx{SimulatedDrive::Family::QX};
};

// Every input of both drives takes the text (or refuses it with PlatformError), and
// the drives run on for a little virtual time.
void feedDrives(const QString &text)
{
    // Built on first use and never deleted, so no drive is torn down during static destruction.
    static Drives *drives = new Drives;
    for (SimulatedDrive *drive : {&drives->rzt, &drives->qx}) {
        for (const QString &name : drive->variableNames()) {
            if (!drive->isInput(name))
                continue;
            try {
                drive->writeInput(name, text);
            } catch (const PlatformError &) {
            }
        }
    }
    // Outside the try: a PlatformError thrown by a due callback is not an accepted refusal and
    // ends the run.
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

// Drives post their updates through the event loop, which needs an application object.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    return 0;
}
