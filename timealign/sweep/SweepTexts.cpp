#include "timealign/sweep/SweepTexts.h"
