#pragma once

#include <vector>

// The record of the room-acoustics screen's last analysis of the cabin's impulse response, as the
// session snapshot, the reports and the CSV writer read it. A plain record, copied whole.
//
// A new record (valid false, every float 0, both vectors empty) means nothing was analysed yet.
// Decay times are in milliseconds; a time whose line fit failed is 0.
//
// A decay that outgrew the analysis window (windowOutgrown) leaves nothing read from that window:
// the decay times, the STI and the band times are stored as 0, and C50, C80, D50 and Ts, for which
// 0 is a reading, are 0 too and shown as withheld. Records of earlier versions carry no such mark
// and read as not outgrown.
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
    bool windowOutgrown = false;     // the decay outgrew the window: no figure above was read
    // With windowOutgrown: the longest T20 the window could have read, so the room's is longer; 0
    // when not known (files of earlier versions do not store it).
    float t20AboveMs = 0.0f;

    // Whether C50, C80, D50 and Ts were read (every other figure says so by being above 0).
    bool clarityRead() const noexcept { return valid && ! windowOutgrown; }
};
