/*
 * Computes the motor's movement, electrical values and heating one time step at a time. The caller
 * sets target, active and quickStop, then calls ramp(), advanceThermal() and energise() in that
 * order, so that energy and heat for a step use the current and power that held during it. All
 * state is in the struct, and no clock is read here.
 */
#include "MotorModel.h"

#include <QtGlobal>

#include <cmath>

namespace {
constexpr double QuickStopFactor = 10.0; // the quick-stop ramp is this much steeper
constexpr double MainsDcVolts = 540.0;
} // namespace

void MotorModel::ramp(double seconds, double rampUpSeconds, double rampDownSeconds)
{
    if (output != target) {
        const bool slowing = (output > 0.0 && target < output) || (output < 0.0 && target > output);
        // A reversal stops at 0 first: from 20 towards -30 the limit is 0, and the next step
        // speeds up from there with the ramp-up time.
        const double limit = slowing && (target * output <= 0.0) ? 0.0 : target;
        const double rampSeconds = slowing ? rampDownSeconds : rampUpSeconds;
        // With a 3 s ramp, a step of 0.1 s moves the output by 3.33 percent. A ramp time of 0
        // gives a step large enough to arrive at once.
        double stepSize = rampSeconds > 0.0 ? 100.0 / rampSeconds * seconds : 1e9;
        if (slowing && quickStop)
            stepSize *= QuickStopFactor;
        // The last step lands exactly on the limit, which lets ramping() compare output and target
        // for equality.
        if (std::fabs(limit - output) <= stepSize)
            output = limit;
        else
            output += limit > output ? stepSize : -stepSize;
    }
    running = active || output != 0.0;
}

void MotorModel::advanceThermal(double seconds, double nominalAmps)
{
    // First order towards their loaded values.
    energyKWh += power * seconds / 3600.0;
    const double load = nominalAmps > 0.0 ? current / nominalAmps : 0.0;
    const double motorGoal = AmbientMotor + 60.0 * load * load;
    const double inverterGoal = AmbientInverter + 25.0 * load;
    // The exponential form makes the result at constant load independent of how the time is cut
    // into steps, so slow and fast steps can be mixed.
    motorTemp += (motorGoal - motorTemp) * (1.0 - std::exp(-seconds / 300.0));
    inverterTemp += (inverterGoal - inverterTemp) * (1.0 - std::exp(-seconds / 60.0));
}

bool MotorModel::cooling() const
{
    // The approach to ambient has no exact end, so this band decides when the cooling is over.
    return std::fabs(motorTemp - AmbientMotor) > 0.05 ||
           std::fabs(inverterTemp - AmbientInverter) > 0.05;
}

MotorModel::Electrical MotorModel::energise(const Ratings &ratings, bool adapting)
{
    Electrical shown;
    shown.hertz = std::fabs(output) / 100.0 * qMax(0.0, ratings.maxHertz);
    // The division needs a nominal frequency above 0, which the caller provides.
    const double speed = qMin(shown.hertz / ratings.hertz, 1.5);
    const bool speedingUp = ramping() && std::fabs(target) > std::fabs(output);
    const bool slowingDown = ramping() && !speedingUp;
    if (running) {
        // At nominal speed without acceleration this is 0.90 of the rated current: 13.5 A for a 15
        // A motor.
        current = ratings.amps * (0.35 + 0.55 * speed + (speedingUp ? 0.15 : 0.0));
        power = ratings.kilowatts * 0.8 * speed * (speedingUp ? 1.2 : 1.0);
        shown.volts = ratings.volts * qMin(speed, 1.0);
    } else if (adapting) {
        current = ratings.amps * 0.5;
        power = 0.0;
        shown.volts = ratings.volts * 0.1;
    } else {
        current = 0.0;
        power = 0.0;
    }
    shown.dcVolts = MainsDcVolts + (slowingDown && running ? 40.0 : 0.0);
    return shown;
}

// Energy and temperatures stay, so a halted motor still cools down.
void MotorModel::halt()
{
    output = 0.0;
    active = false;
    running = false;
}
