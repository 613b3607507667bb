#include "guide/assist/Assist.h"
#include <gtest/gtest.h>
TEST (AssistHelpers, placeholder) { EXPECT_TRUE (true); }
