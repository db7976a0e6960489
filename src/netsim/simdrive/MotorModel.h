#pragma once

// The motor behind a simulated drive: its output ramping towards a target, the
// current, power and energy it draws, and the two temperatures. Output and target are
// percent of the maximum frequency, negative in reverse.
struct MotorModel
{
    // The motor's name plate and the drive's frequency range.
    struct Ratings
    {
        double kilowatts = 0.0;
        double volts = 0.0;
        double hertz = 50.0; // nominal frequency
        double amps = 0.0;
        double maxHertz = 0.0;
    };
    // What the outputs show besides the current and power.
    struct Electrical
    {
        double hertz = 0.0;
        double volts = 0.0;
        double dcVolts = 0.0;
    };

    static constexpr double AmbientMotor = 25.0;
    static constexpr double AmbientInverter = 30.0;

    double output = 0.0;
    double target = 0.0;
    bool active = false;    // running towards the target
    bool quickStop = false; // ramping down with the quick-stop ramp
    bool running = false;
    double current = 0.0;
    double power = 0.0;
    double energyKWh = 0.0;
    double motorTemp = AmbientMotor;
    double inverterTemp = AmbientInverter;

    // One step of the ramp towards the target: up with the ramp-up time, down with the
    // ramp-down time (both from 0 to maximum frequency, in seconds), through 0 when the
    // direction changes.
    void ramp(double seconds, double rampUpSeconds, double rampDownSeconds);
    // Energy and the two temperatures over `seconds` at the present current.
    void advanceThermal(double seconds, double nominalAmps);
    // The temperatures are still on their way to ambient.
    bool cooling() const;
    bool ramping() const { return output != target; }
    // Sets current and power for the present state and tells frequency and voltages.
    Electrical energise(const Ratings &ratings, bool adapting);
    // Stands still at once, with no run command.
    void halt();
};
