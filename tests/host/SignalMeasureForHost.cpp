// The host test program compiles only its own folder; it measures what it hears with the same
// code as the unit tests.
#include "support/SignalMeasure.cpp"
