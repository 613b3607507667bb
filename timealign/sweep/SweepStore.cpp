#include "timealign/sweep/SweepStore.h"
