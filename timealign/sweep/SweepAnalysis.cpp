#include "timealign/sweep/SweepAnalysis.h"
