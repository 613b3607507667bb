/*
 * Tests how a car description in JSON becomes a rig::CarConfig, and when it is refused. The parse
 * helper runs rig::parseCarConfig on inline text and hands back the result, the config and the
 * error together; tables of bad input then check that the error names the offending key. Two tests
 * go through rig::loadCarConfig with files on disk, where relative FIR names resolve against the
 * file's own folder. Limits that depend on the sample rate are checked separately through
 * rig::CarModel::checkConfig and the constructor, since parsing is given no rate.
 */
#include "tests/rig/CarModel.h"
#include "tests/rig/RigTestHelpers.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // Keeps the three results of one parse together, so a test can assert on ok and print error
    // when it fails.
    struct Parsed
    {
        bool ok = false;
        rig::CarConfig config;
        juce::String error;
    };

    // Starts from a default config on each call, so a value seen in p.config came from the JSON or
    // from the defaults. The folder is where relative FIR names are looked up; tests without a FIR
    // leave it empty.
    Parsed parse (const juce::String& json, const juce::File& folder = {})
    {
        Parsed p;
        p.ok = rig::parseCarConfig (json, folder, p.config, p.error);
        return p;
    }
}

TEST (CarConfig, FullExampleParses)
{
    testsupport::TempFolder temp;
    // The FIR has to exist before parsing: a name with no readable WAV behind it is refused by the
    // parser, as the missing.wav case further down shows.
    rigtest::writeWav (temp.file ("ir.wav"), { 1.0f, 0.5f }, 48000.0);

    const auto p = parse (R"({
        "paths": [
            { "output": 1, "delaySamples": 123.4, "gainDb": -6, "invert": true, "fir": "ir.wav",
              "poly": [0.05, 0.02], "t60": 0.5, "tailLevelDb": -25, "tailSeed": 3 },
            { "output": 2, "delaySamples": 7 }
        ],
        "noise": { "levelDbfs": -60, "type": "white", "seed": 4000000000 },
        "secondInput": { "path": { "output": 2, "delaySamples": 2.5, "gainDb": -1 } }
    })", temp.get());

    ASSERT_TRUE (p.ok) << p.error;
    ASSERT_EQ (p.config.paths.size(), 2u);
    const auto& a = p.config.paths[0];
    EXPECT_EQ (a.output, 0);  // numbered from 1 in the file
    EXPECT_DOUBLE_EQ (a.delaySamples, 123.4);
    EXPECT_DOUBLE_EQ (a.gainDb, -6.0);
    EXPECT_TRUE (a.invert);
    EXPECT_EQ (a.firFile, temp.file ("ir.wav"));
    // Two coefficients were given, so the remaining two of the four are filled with 0.
    EXPECT_EQ (a.poly, (std::array<double, 4> { 0.05, 0.02, 0.0, 0.0 }));
    EXPECT_DOUBLE_EQ (a.t60Seconds, 0.5);
    EXPECT_DOUBLE_EQ (a.tailLevelDb, -25.0);
    EXPECT_EQ (a.tailSeed, 3u);

    const auto& b = p.config.paths[1];
    EXPECT_EQ (b.output, 1);
    EXPECT_DOUBLE_EQ (b.delaySamples, 7.0);
    EXPECT_FALSE (b.invert);
    EXPECT_EQ (b.firFile, juce::File());

    EXPECT_DOUBLE_EQ (p.config.noiseDbfs, -60.0);
    EXPECT_EQ (p.config.noiseType, rig::NoiseType::white);
    // 4000000000 is above 2147483647, the largest signed 32-bit value, so this shows the seed is
    // carried as unsigned.
    EXPECT_EQ (p.config.noiseSeed, 4000000000u);
    EXPECT_EQ (p.config.secondInput, rig::SecondInput::path);
    EXPECT_EQ (p.config.secondPath.output, 1);
    EXPECT_DOUBLE_EQ (p.config.secondPath.delaySamples, 2.5);
}

TEST (CarConfig, MissingKeysTakeDefaults)
{
    const auto p = parse (R"({ "paths": [ {} ], "noise": {} })");
    ASSERT_TRUE (p.ok) << p.error;
    // Comparing with default-constructed structs, not with literals, keeps this test valid when a
    // default changes.
    const rig::CarConfig defaults;
    const rig::PathConfig path;
    ASSERT_EQ (p.config.paths.size(), 1u);
    EXPECT_EQ (p.config.paths[0].output, path.output);
    EXPECT_EQ (p.config.paths[0].delaySamples, path.delaySamples);
    EXPECT_EQ (p.config.paths[0].tailLevelDb, path.tailLevelDb);
    EXPECT_EQ (p.config.noiseDbfs, defaults.noiseDbfs);
    EXPECT_EQ (p.config.noiseType, defaults.noiseType);
    EXPECT_EQ (p.config.secondInput, defaults.secondInput);

    // No top-level key is required, so an empty object is a complete car.
    EXPECT_TRUE (parse ("{}").ok);
    EXPECT_EQ (parse (R"({ "secondInput": "none" })").config.secondInput, rig::SecondInput::none);
    EXPECT_EQ (parse (R"({ "secondInput": "loopback" })").config.secondInput, rig::SecondInput::loopback);
}

TEST (CarConfig, BadInputIsRefusedNamingTheKey)
{
    testsupport::TempFolder temp;
    // This file exists but holds no WAV header, so its case gets past opening and fails on the
    // format, unlike missing.wav, which does not exist at all.
    temp.file ("notwav.wav").replaceWithText ("this is not audio");

    // mentions is a substring the error must contain, mostly the key path with its array index, so
    // the rest of the wording stays free to change.
    struct Case { const char* json; const char* mentions; };
    const Case cases[] = {
        { R"({ "paths": [ )", "JSON" },
        { R"([ 1, 2 ])", "top level" },
        { R"({ "path": [] })", "path" },
        { R"({ "paths": {} })", "paths" },
        { R"({ "paths": [ 3 ] })", "paths[0]" },
        { R"({ "paths": [ { "delay": 12 } ] })", "paths[0].delay" },
        { R"({ "paths": [ {}, { "delaySamples": -1 } ] })", "paths[1].delaySamples" },
        { R"({ "paths": [ { "delaySamples": "12" } ] })", "paths[0].delaySamples" },
        { R"({ "paths": [ { "output": 0 } ] })", "paths[0].output" },
        { R"({ "paths": [ { "output": 3 } ] })", "paths[0].output" },   // two outputs unless "outputs" says more
        { R"({ "outputs": 0 })", "outputs: " },
        { R"({ "outputs": 9 })", "outputs: " },
        { R"({ "outputs": 2.5 })", "outputs: " },
        { R"({ "outputs": "4" })", "outputs: " },
        { R"({ "outputs": 3, "paths": [ { "output": 3 }, { "output": 4 } ] })", "paths[1].output" },
        { R"({ "paths": [ { "output": 4 } ], "outputs": 3 })", "paths[0].output" },
        { R"({ "outputs": 1, "secondInput": { "path": { "output": 2 } } })", "secondInput.path.output" },
        { R"({ "paths": [ { "output": 1.5 } ] })", "paths[0].output" },
        { R"({ "paths": [ { "invert": 1 } ] })", "paths[0].invert" },
        { R"({ "paths": [ { "poly": [0.1, 0, 0, 0, 0.01] } ] })", "paths[0].poly" },
        { R"({ "paths": [ { "poly": [0.1, "x"] } ] })", "paths[0].poly[1]" },
        { R"({ "paths": [ { "fir": "missing.wav" } ] })", "paths[0].fir" },
        { R"({ "paths": [ { "fir": "notwav.wav" } ] })", "paths[0].fir" },
        { R"({ "paths": [ { "t60": -0.5 } ] })", "paths[0].t60" },
        { R"({ "paths": [ { "tailSeed": -1 } ] })", "paths[0].tailSeed" },
        { R"({ "noise": { "type": "brown" } })", "noise.type" },
        { R"({ "noise": { "level": -60 } })", "noise.level" },
        { R"({ "noise": { "seed": 1.5 } })", "noise.seed" },
        { R"({ "secondInput": "loop" })", "secondInput" },
        { R"({ "secondInput": {} })", "secondInput.path" },
        { R"({ "secondInput": { "path": { "output": 5 } } })", "secondInput.path.output" },
    };

    for (const auto& c : cases)
    {
        // Puts the JSON of the failing row in the test output; without it, every row would report
        // the same source line.
        SCOPED_TRACE (c.json);
        rig::CarConfig config;
        config.noiseDbfs = 12.0;  // must be left alone on failure
        juce::String error;
        EXPECT_FALSE (rig::parseCarConfig (c.json, temp.get(), config, error));
        EXPECT_TRUE (error.contains (c.mentions)) << error;
        // The 12.0 set above must survive, so a caller can keep using its old config after a
        // refused text.
        EXPECT_EQ (config.noiseDbfs, 12.0);
    }
}

TEST (CarConfig, OutputsSayHowManyOutputsTheCarOffersAndBoundItsPaths)
{
    EXPECT_EQ (parse ("{}").config.numOutputs, 2);

    const auto one = parse (R"({ "outputs": 1, "paths": [ { "output": 1 } ] })");
    ASSERT_TRUE (one.ok) << one.error;
    EXPECT_EQ (one.config.numOutputs, 1);

    // The key's place in the file does not matter: paths listed before it are checked against it.
    const auto eight = parse (R"({ "paths": [ { "output": 8 }, { "output": 3 } ], "outputs": 8,
                                   "secondInput": { "path": { "output": 8 } } })");
    ASSERT_TRUE (eight.ok) << eight.error;
    EXPECT_EQ (eight.config.numOutputs, 8);
    // Numbers in the file count from 1 and in the config from 0, so output 8 of 8 is index 7, the
    // last valid one.
    EXPECT_EQ (eight.config.paths.at (0).output, 7);
    EXPECT_EQ (eight.config.paths.at (1).output, 2);
    EXPECT_EQ (eight.config.secondPath.output, 7);

    // A path beyond the outputs says how many the car has.
    const auto beyond = parse (R"({ "outputs": 3, "paths": [ { "output": 4 } ] })");
    EXPECT_FALSE (beyond.ok);
    // Compares the whole message: it gives the allowed range 1..3, the reason for that range and
    // the number as written in the file, 4, not the 0-based 3.
    EXPECT_EQ (beyond.error, "paths[0].output: must be an output number 1..3 (the car has \"outputs\": 3; got 4)");
}

TEST (CarConfig, LoadFromFileResolvesFirNextToIt)
{
    testsupport::TempFolder temp;
    // The car gets a folder of its own, so ir.wav is found by looking next to car.json and not in
    // the temp root.
    const auto folder = temp.file ("car");
    folder.createDirectory();
    rigtest::writeWav (folder.getChildFile ("ir.wav"), { 0.5f }, 48000.0);
    folder.getChildFile ("car.json").replaceWithText (R"({ "paths": [ { "fir": "ir.wav" } ] })");

    rig::CarConfig config;
    juce::String error;
    ASSERT_TRUE (rig::loadCarConfig (folder.getChildFile ("car.json"), config, error)) << error;
    EXPECT_EQ (config.paths.at (0).firFile, folder.getChildFile ("ir.wav"));

    EXPECT_FALSE (rig::loadCarConfig (folder.getChildFile ("nothing.json"), config, error));
    EXPECT_TRUE (error.contains ("nothing.json")) << error;

    folder.getChildFile ("typo.json").replaceWithText (R"({ "paths": [ { "gain": -6 } ] })");
    EXPECT_FALSE (rig::loadCarConfig (folder.getChildFile ("typo.json"), config, error));
    // An error in a loaded file has to carry both the file name and the key path, so the reader
    // knows which file and which key to correct.
    EXPECT_TRUE (error.contains ("typo.json") && error.contains ("paths[0].gain")) << error;
}

TEST (CarConfig, ShippedCarFilesLoadAndBuild)
{
    const auto folder = testsupport::testsSourceFolder().getChildFile ("rig/cars");
    const auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    for (const auto& file : files)
    {
        SCOPED_TRACE (file.getFileName().toStdString());
        rig::CarConfig config;
        juce::String error;
        ASSERT_TRUE (rig::loadCarConfig (file, config, error)) << error;
        // An FIR pins a car to its rate; every car must run at one rate at least.
        int buildable = 0;
        // A rate that checkConfig refuses is skipped, not counted as a failure. A car whose FIR is
        // at 48000 Hz is refused at the other two rates, so buildable ends at 1.
        for (const double rate : { 44100.0, 48000.0, 96000.0 })
        {
            if (rig::CarModel::checkConfig (config, rate).isNotEmpty())
                continue;
            // The constructor repeats checkConfig and then reads the FIR samples for real, so it
            // can still throw where the check alone passed.
            EXPECT_NO_THROW (rig::CarModel (config, rate));
            ++buildable;
        }
        EXPECT_GT (buildable, 0);
    }
}

TEST (CarConfig, CalibratorIsOptionalAndChecked)
{
    EXPECT_FALSE (parse ("{}").config.calibrator.enabled);

    const auto full = parse (R"({ "calibrator": { "freqHz": 250, "levelDbfs": -31.5 } })");
    ASSERT_TRUE (full.ok) << full.error;
    EXPECT_TRUE (full.config.calibrator.enabled);
    EXPECT_DOUBLE_EQ (full.config.calibrator.freqHz, 250.0);
    EXPECT_DOUBLE_EQ (full.config.calibrator.levelDbfs, -31.5);

    // An empty object is the usual calibrator: 1 kHz at -26 dBFS RMS.
    const auto plain = parse (R"({ "calibrator": {} })");
    ASSERT_TRUE (plain.ok) << plain.error;
    EXPECT_TRUE (plain.config.calibrator.enabled);
    EXPECT_DOUBLE_EQ (plain.config.calibrator.freqHz, 1000.0);
    EXPECT_DOUBLE_EQ (plain.config.calibrator.levelDbfs, -26.0);

    struct Case { const char* json; const char* mentions; };
    // Level 3 lies above the 0 dBFS ceiling and -250 below the -200 floor, the same range
    // checkConfig applies to a config built in code.
    const Case cases[] = {
        { R"({ "calibrator": 94 })", "calibrator" },
        { R"({ "calibrator": { "freq": 1000 } })", "calibrator.freq" },
        { R"({ "calibrator": { "freqHz": 0 } })", "calibrator.freqHz" },
        { R"({ "calibrator": { "freqHz": "1k" } })", "calibrator.freqHz" },
        { R"({ "calibrator": { "levelDbfs": 3 } })", "calibrator.levelDbfs" },
        { R"({ "calibrator": { "levelDbfs": -250 } })", "calibrator.levelDbfs" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        rig::CarConfig config;
        juce::String error;
        EXPECT_FALSE (rig::parseCarConfig (c.json, {}, config, error));
        EXPECT_TRUE (error.contains (c.mentions)) << error;
        EXPECT_FALSE (config.calibrator.enabled);
    }

    // Half the rate is only known when the car is built.
    auto high = parse (R"({ "calibrator": { "freqHz": 30000 } })");
    ASSERT_TRUE (high.ok) << high.error;
    // 30000 Hz is under 48000, half of 96000, but over 24000, half of 48000, so the same config
    // passes at one rate and fails at the other.
    EXPECT_TRUE (rig::CarModel::checkConfig (high.config, 96000.0).isEmpty());
    EXPECT_TRUE (rig::CarModel::checkConfig (high.config, 48000.0).contains ("calibrator"));
    EXPECT_THROW (rig::CarModel (high.config, 48000.0), std::invalid_argument);
}

TEST (CarConfig, ImpedanceModeIsOptionalAndChecked)
{
    EXPECT_FALSE (parse ("{}").config.impedance.enabled);

    const auto woofer = parse (R"({ "impedance": { "reOhms": 3.2, "leMh": 0.5, "fsHz": 45, "qms": 4, "qes": 0.5, "refOhms": 10 } })");
    ASSERT_TRUE (woofer.ok) << woofer.error;
    const auto& z = woofer.config.impedance;
    EXPECT_TRUE (z.enabled);
    // The file gives millihenries and the config holds henries: 0.5 mH is 0.0005 H.
    EXPECT_DOUBLE_EQ (z.leHenry, 0.0005);
    // The motional peak resistance follows from the other three values: reOhms * qms / qes = 3.2 *
    // 4 / 0.5 = 25.6.
    EXPECT_DOUBLE_EQ (z.resOhms(), 25.6);

    // A resistor: no motional part, 10 Ohm reference by default.
    const auto resistor = parse (R"({ "impedance": { "reOhms": 8 } })");
    ASSERT_TRUE (resistor.ok) << resistor.error;
    EXPECT_DOUBLE_EQ (resistor.config.impedance.resOhms(), 0.0);
    EXPECT_DOUBLE_EQ (resistor.config.impedance.refOhms, 10.0);
    // With no motional part and no inductance by default, the impedance is the plain 8 Ohm at any
    // frequency; 1 kHz is just a sample.
    EXPECT_DOUBLE_EQ (std::abs (rig::impedanceAt (resistor.config.impedance, 1000.0)), 8.0);

    struct Case { const char* json; const char* mentions; };
    // The last two rows are refused for their combination, not for a value: the divider feeds both
    // inputs, so there is no room for paths or a calibrator.
    const Case cases[] = {
        { R"({ "impedance": 8 })", "impedance" },
        { R"({ "impedance": { "re": 8 } })", "impedance.re" },
        { R"({ "impedance": { "reOhms": 0 } })", "impedance.reOhms" },
        { R"({ "impedance": { "refOhms": -1 } })", "impedance.refOhms" },
        { R"({ "impedance": { "qms": -4 } })", "impedance" },
        { R"({ "impedance": {}, "paths": [ {} ] })", "impedance" },
        { R"({ "impedance": {}, "calibrator": {} })", "impedance" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.json);
        rig::CarConfig config;
        juce::String error;
        EXPECT_FALSE (rig::parseCarConfig (c.json, {}, config, error));
        EXPECT_TRUE (error.contains (c.mentions)) << error;
    }

    // Fs above half the rate is only known when the car is built.
    auto high = parse (R"({ "impedance": { "fsHz": 30000, "qms": 4, "qes": 0.5 } })");
    ASSERT_TRUE (high.ok) << high.error;
    EXPECT_TRUE (rig::CarModel::checkConfig (high.config, 96000.0).isEmpty());
    EXPECT_TRUE (rig::CarModel::checkConfig (high.config, 48000.0).contains ("impedance"));
}
