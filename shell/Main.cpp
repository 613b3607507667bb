/*
 * Hands the program's entry point to JUCE, which runs ZELApplication.
 */
#include "shell/Application.h"

START_JUCE_APPLICATION (ZELApplication)
