#include "timealign/sweep/SweepMeasurement.h"
