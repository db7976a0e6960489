#pragma once

// Gives the instrument widgets (lamp, knob, strip chart) the roles, states and values
// that assistive tools expect of what they stand for: a lamp is a button that is lit
// or not, the knob a dial with a value, the chart a chart. Safe to call more than once.
void installInstrumentAccessibility();
