// Shared by the in-process and the JACK suites of the sweep measurement.
