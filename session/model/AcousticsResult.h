#pragma once

#include <vector>

// The record of the room-acoustics screen's last analysis of the cabin's impulse response, as the
// session snapshot, the reports and the CSV writer read it. A plain record, copied whole.
//
// A new record (valid false, every float 0, both vectors empty) means nothing was analysed yet.
// Decay times are in milliseconds; a time whose line fit failed is 0.
struct AcousticsResult
{
    bool valid = false;              // an analysis has been made
    float edtMs = 0.0f;              // early decay time, 0 to -10 dB
    float t20Ms = 0.0f;              // from the -5 to -25 dB range
    float t30Ms = 0.0f;              // from the -5 to -35 dB range
    float c50Db = 0.0f;
    float c80Db = 0.0f;
    float d50Pct = 0.0f;
    float tsMs = 0.0f;               // centre time
    float sti = 0.0f;                // approximate STI 0..1; 0 until computed or when not computable
    std::vector<float> bandCentres;  // Hz, a subset of 63 .. 8000 in ascending octaves
    std::vector<float> bandT20Ms;    // one per centre
};
