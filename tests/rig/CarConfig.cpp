/*
 * Turns the JSON description of a car into a CarConfig, or into one error line that names the
 * offending key. loadCarConfig reads the file and passes its text and folder to parseCarConfig,
 * which parses the JSON and has a Parser walk it section by section. The Parser fills a local
 * CarConfig, so the caller's result changes only when the whole description has passed. The first
 * problem found stops the walk: it is written to the shared error string and false travels back up
 * through the callers. Values are checked as they are read, except where a limit depends on
 * something the parser isn't given, such as the sample rate.
 */
#include "tests/rig/CarModel.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cmath>
#include <functional>
#include <initializer_list>

// A car file is JSON:
//
// {
//   "outputs": 2,                     // program outputs the car offers, 1..8 (default 2)
//   "paths": [                        // all summed into input 1, the microphone
//     {
//       "output": 1,                  // program output feeding the path, numbered from 1 (1..outputs)
//       "delaySamples": 123.4,        // >= 0, fractional allowed (max 1e6)
//       "gainDb": -6,
//       "invert": true,               // polarity
//       "fir": "ir.wav",              // WAV impulse response, first channel; relative to the file's
//                                     // folder; must be at the rate the car runs at
//       "poly": [0.05, 0.02, 0, 0],   // c2..c5 of x + c2 x^2 + c3 x^3 + c4 x^4 + c5 x^5 (up to 4)
//       "t60": 0.5,                   // reverberant tail, seconds (0 = none, max 20)
//       "tailLevelDb": -20,           // tail amplitude at its start, relative to the direct sound
//       "tailSeed": 3
//     }
//   ],
//   "noise": { "levelDbfs": -60, "type": "pink", "seed": 1 },   // RMS, 0 dBFS = RMS of 1.0
//   "secondInput": "loopback",        // or "none", or { "path": { ...same keys as a path... } }
//   "calibrator": { "freqHz": 1000, "levelDbfs": -26 }   // a sine added to the microphone input;
//                                     // levelDbfs is its RMS (0 dBFS = RMS 1.0); absent = none
//   "impedance": { "reOhms": 3.2, "leMh": 0.5, "fsHz": 45, "qms": 4, "qes": 0.5, "refOhms": 10 }
//                                     // instead of paths: output 1 drives a speaker behind R_ref,
//                                     // input 1 is across the speaker, input 2 across R_ref
// }
//
// Every key is optional and takes the CarConfig default; an unknown key is an error, so a typo
// cannot silently describe a different car. Errors name the key, e.g. "paths[0].delaySamples: ...".
namespace rig
{
    namespace
    {
        // Holds what the checks share during one parse: the folder for relative file names, the
        // error string and the output count. Its bool methods return true to carry on and false
        // once error has been written, so a caller must return at once on false or a later failure
        // would overwrite the message.
        class Parser
        {
        public:
            // An empty File means there is no car file to be relative to, so the working directory
            // stands in for it. errorOut is kept by reference and must outlive the parser.
            Parser (const juce::File& folder, juce::String& errorOut)
                : baseFolder (folder == juce::File() ? juce::File::getCurrentWorkingDirectory() : folder),
                  error (errorOut)
            {
            }

            // Expects a freshly constructed config: keys that are absent leave its fields alone,
            // and paths are appended to whatever it already holds. On failure config may be half
            // filled and should be discarded. A JSON null reads as void, so for most keys it
            // counts as absent.
            bool parseTop (const juce::var& root, CarConfig& config)
            {
                if (! checkObject (root, "(top level)", { "outputs", "paths", "noise", "secondInput", "calibrator", "impedance" }))
                    return false;

                // Read first: every path's output is checked against it.
                if (const auto& outputs = root["outputs"]; ! outputs.isVoid())
                {
                    // The 0.0 used for a non-number is below the range. Comparing with floor
                    // refuses fractions: 2.0 passes, while 2.5 has floor 2 and fails.
                    const double value = isNumber (outputs) ? static_cast<double> (outputs) : 0.0;
                    if (! isNumber (outputs) || value != std::floor (value) || value < 1.0 || value > CarModel::maxOutputs)
                        return fail ("outputs", "must be a number of outputs 1.." + juce::String (CarModel::maxOutputs)
                                                    + " (got " + describe (outputs) + ")");
                    config.numOutputs = static_cast<int> (value);
                }
                // Copied even when "outputs" is absent, so that parsePath checks against the count
                // this config really has.
                numOutputs = config.numOutputs;

                if (const auto& paths = root["paths"]; ! paths.isVoid())
                {
                    if (! paths.isArray())
                        return fail ("paths", "must be an array of path objects");

                    for (int i = 0; i < paths.size(); ++i)
                    {
                        // A new PathConfig per element, so settings from one path can't leak into
                        // the next. The index in the name is zero-based: the second path reports
                        // its errors as "paths[1]...".
                        PathConfig path;
                        if (! parsePath (paths[i], "paths[" + juce::String (i) + "]", path))
                            return false;
                        config.paths.push_back (path);
                    }
                }

                if (const auto& noise = root["noise"]; ! noise.isVoid())
                {
                    if (! checkObject (noise, "noise", { "levelDbfs", "type", "seed" }))
                        return false;
                    // Any finite level is accepted here; readNumber applies no range of its own.
                    if (! readNumber (noise, "noise", "levelDbfs", config.noiseDbfs))
                        return false;
                    if (! readSeed (noise, "noise", "seed", config.noiseSeed))
                        return false;

                    if (const auto& type = noise["type"]; ! type.isVoid())
                    {
                        if (type == juce::var ("white"))
                            config.noiseType = NoiseType::white;
                        else if (type == juce::var ("pink"))
                            config.noiseType = NoiseType::pink;
                        else
                            return fail ("noise.type", "must be \"white\" or \"pink\" (got " + describe (type) + ")");
                    }
                }

                if (const auto& second = root["secondInput"]; ! second.isVoid())
                {
                    // A string picks one of the fixed modes; anything else must be an object
                    // holding exactly one key, "path".
                    if (second.isString())
                    {
                        if (second == juce::var ("loopback"))
                            config.secondInput = SecondInput::loopback;
                        else if (second == juce::var ("none"))
                            config.secondInput = SecondInput::none;
                        else
                            return fail ("secondInput", "must be \"loopback\", \"none\" or { \"path\": {...} } (got "
                                                            + describe (second) + ")");
                    }
                    else
                    {
                        if (! checkObject (second, "secondInput", { "path" }))
                            return false;
                        // Asked separately because checkObject only refuses unknown keys; it
                        // doesn't require the known ones. Without this, { } would reach parsePath
                        // as void and be reported less clearly.
                        if (second["path"].isVoid())
                            return fail ("secondInput.path", "is missing");
                        // Uses the same rules as an entry of "paths", including the output range,
                        // with errors such as "secondInput.path.t60: ...". The mode is switched to
                        // path only after this succeeds.
                        if (! parsePath (second["path"], "secondInput.path", config.secondPath))
                            return false;
                        config.secondInput = SecondInput::path;
                    }
                }

                if (const auto& calibrator = root["calibrator"]; ! calibrator.isVoid())
                {
                    if (! checkObject (calibrator, "calibrator", { "freqHz", "levelDbfs" }))
                        return false;

                    // The range checks below look at the values in c, whether they came from the
                    // JSON or are defaults, so a default must satisfy them too.
                    auto& c = config.calibrator;
                    if (! readNumber (calibrator, "calibrator", "freqHz", c.freqHz)
                        || ! readNumber (calibrator, "calibrator", "levelDbfs", c.levelDbfs))
                        return false;

                    // The upper frequency limit depends on the rate the car runs at: checkConfig.
                    if (! (c.freqHz > 0.0))
                        return fail ("calibrator.freqHz", "must be above 0 Hz (got " + describe (calibrator["freqHz"]) + ")");
                    // Written as a negated range so that a NaN, for which every comparison is
                    // false, is refused as well.
                    if (! (c.levelDbfs >= -200.0 && c.levelDbfs <= 0.0))
                        return fail ("calibrator.levelDbfs", "must be between -200 and 0 dBFS (got "
                                                                 + describe (calibrator["levelDbfs"]) + ")");
                    // The presence of the object is what turns the calibrator on; there is no key
                    // for it. An empty { } enables it with the default frequency and level,
                    // provided those pass the checks above.
                    c.enabled = true;
                }

                if (const auto& impedance = root["impedance"]; ! impedance.isVoid())
                {
                    if (! checkObject (impedance, "impedance", { "reOhms", "leMh", "fsHz", "qms", "qes", "refOhms" }))
                        return false;

                    auto& z = config.impedance;
                    // The file gives millihenries and the config holds henries, so the value goes
                    // through a local: 0.5 becomes 0.0005. The local starts at 0, so without
                    // "leMh" leHenry is set to 0 whatever it held before.
                    double leMh = 0.0;
                    if (! readNumber (impedance, "impedance", "reOhms", z.reOhms)
                        || ! readNumber (impedance, "impedance", "leMh", leMh)
                        || ! readNumber (impedance, "impedance", "fsHz", z.fsHz)
                        || ! readNumber (impedance, "impedance", "qms", z.qms)
                        || ! readNumber (impedance, "impedance", "qes", z.qes)
                        || ! readNumber (impedance, "impedance", "refOhms", z.refOhms))
                        return false;
                    z.leHenry = leMh / 1000.0;

                    if (! (z.reOhms > 0.0))
                        return fail ("impedance.reOhms", "must be above 0 Ohm (got " + describe (impedance["reOhms"]) + ")");
                    if (! (z.refOhms > 0.0))
                        return fail ("impedance.refOhms", "must be above 0 Ohm (got " + describe (impedance["refOhms"]) + ")");
                    // One test for four keys, so the message lists them all instead of quoting the
                    // bad value. Zero is allowed for these, unlike the two resistances above.
                    if (! (leMh >= 0.0 && z.fsHz >= 0.0 && z.qms >= 0.0 && z.qes >= 0.0))
                        return fail ("impedance", "leMh, fsHz, qms and qes must not be negative");
                    // Tests for the key itself, not its value, so even "paths": null or an empty
                    // array is refused beside "impedance". "outputs" and "noise" may still be
                    // given.
                    if (root.hasProperty ("paths") || root.hasProperty ("secondInput") || root.hasProperty ("calibrator"))
                        return fail ("impedance", "both inputs are the divider's: a car in impedance mode has no "
                                                  "paths, secondInput or calibrator");
                    z.enabled = true;
                }

                return true;
            }

        private:
            // Serves both the "paths" entries and "secondInput.path"; name is the prefix its
            // errors carry. numOutputs must be set before the call. A failure can leave path
            // partly filled.
            bool parsePath (const juce::var& object, const juce::String& name, PathConfig& path)
            {
                if (! checkObject (object, name, { "output", "delaySamples", "gainDb", "invert", "fir", "poly",
                                                   "t60", "tailLevelDb", "tailSeed" }))
                    return false;

                if (const auto& output = object["output"]; ! output.isVoid())
                {
                    const double value = isNumber (output) ? static_cast<double> (output) : 0.0;
                    if (! isNumber (output) || value != std::floor (value) || value < 1.0 || value > numOutputs)
                        return fail (name + ".output", "must be an output number 1.." + juce::String (numOutputs)
                                                           + " (the car has \"outputs\": " + juce::String (numOutputs)
                                                           + "; got " + describe (output) + ")");
                    // Numbered from 1 in the file, from 0 in the config: "output": 1 is stored as
                    // 0. Without the key the PathConfig default stays.
                    path.output = static_cast<int> (value) - 1;
                }

                // The chain stops at the first key that fails, which keeps that key's message.
                // gainDb and tailLevelDb need only be finite; delaySamples and t60 get their
                // ranges below.
                if (! readNumber (object, name, "delaySamples", path.delaySamples)
                    || ! readNumber (object, name, "gainDb", path.gainDb)
                    || ! readNumber (object, name, "t60", path.t60Seconds)
                    || ! readNumber (object, name, "tailLevelDb", path.tailLevelDb)
                    || ! readSeed (object, name, "tailSeed", path.tailSeed))
                    return false;

                if (! (path.delaySamples >= 0.0 && path.delaySamples <= 1.0e6))
                    return fail (name + ".delaySamples", "must be between 0 and 1000000 samples (got "
                                                             + describe (object["delaySamples"]) + ")");
                if (! (path.t60Seconds >= 0.0 && path.t60Seconds <= 20.0))
                    return fail (name + ".t60", "must be between 0 and 20 seconds (got " + describe (object["t60"]) + ")");

                if (const auto& invert = object["invert"]; ! invert.isVoid())
                {
                    if (! invert.isBool())
                        return fail (name + ".invert", "must be true or false (got " + describe (invert) + ")");
                    path.invert = static_cast<bool> (invert);
                }

                if (const auto& poly = object["poly"]; ! poly.isVoid())
                {
                    if (! poly.isArray())
                        return fail (name + ".poly", "must be an array of up to 4 numbers (c2..c5)");
                    // Must come before the loop, which writes path.poly by index and relies on
                    // there being at most four entries.
                    if (poly.size() > 4)
                        return fail (name + ".poly", "has " + juce::String (poly.size())
                                                         + " coefficients; at most 4 (c2..c5)");
                    for (int i = 0; i < poly.size(); ++i)
                    {
                        if (! isNumber (poly[i]))
                            return fail (name + ".poly[" + juce::String (i) + "]", "must be a number (got "
                                                                                       + describe (poly[i]) + ")");
                        // Entry i is the coefficient of x^(i+2): [0.05, 0.02] puts c2 in poly[0]
                        // and c3 in poly[1]. Entries not given keep their defaults.
                        path.poly[static_cast<size_t> (i)] = static_cast<double> (poly[i]);
                    }
                }

                if (const auto& fir = object["fir"]; ! fir.isVoid())
                {
                    if (! fir.isString() || fir.toString().isEmpty())
                        return fail (name + ".fir", "must be a WAV file name (got " + describe (fir) + ")");

                    // getChildFile takes an absolute path as it stands, so "fir" may also point
                    // outside the car file's folder.
                    const auto file = baseFolder.getChildFile (fir.toString());
                    if (! file.existsAsFile())
                        return fail (name + ".fir", "file " + file.getFullPathName() + " does not exist");

                    // Read the header now so a bad file fails here, where the key can be named.
                    juce::String readError;
                    if (! canReadWav (file, readError))
                        return fail (name + ".fir", readError);
                    // Only the file's location is stored, not its samples. The WAV's rate isn't
                    // compared with the car's here, because the parser doesn't know that rate.
                    path.firFile = file;
                }

                return true;
            }

            // Opens the file and lets the WAV reader parse its header, without reading sample
            // data. A file with a valid header but no samples or no channels is refused too. The
            // message goes to readError so that the caller can put the key in front.
            static bool canReadWav (const juce::File& file, juce::String& readError)
            {
                auto stream = file.createInputStream();
                if (stream == nullptr)
                {
                    readError = "file " + file.getFullPathName() + " cannot be opened";
                    return false;
                }
                juce::WavAudioFormat wav;
                // Ownership of the stream passes to createReaderFor. The true tells it to delete
                // the stream if no reader can be made; otherwise the reader owns it.
                std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));
                if (reader == nullptr || reader->lengthInSamples < 1 || reader->numChannels < 1)
                {
                    readError = "file " + file.getFullPathName() + " is not a readable WAV file with samples";
                    return false;
                }
                return true;
            }

            // Checks that value is an object and that its keys are all in allowed. A new key has
            // to be added to the list at the call as well as read, or files using it are rejected.
            bool checkObject (const juce::var& value, const juce::String& name, std::initializer_list<const char*> allowed)
            {
                auto* object = value.getDynamicObject();
                if (object == nullptr || value.isArray())
                    return fail (name, "must be an object (got " + describe (value) + ")");

                for (const auto& property : object->getProperties())
                {
                    const auto key = property.name.toString();
                    if (std::none_of (allowed.begin(), allowed.end(), [&key] (const char* a) { return key == a; }))
                    {
                        juce::StringArray names;
                        for (auto* a : allowed)
                            names.add (a);
                        // Top-level keys are reported bare, as in "nois: unknown key", and nested
                        // ones with their path, as in "noise.sed: unknown key". The text compared
                        // here must match the name parseTop passes in.
                        const auto prefix = name == "(top level)" ? juce::String() : name + ".";
                        return fail (prefix + key, "unknown key (known here: " + names.joinIntoString (", ") + ")");
                    }
                }
                return true;
            }

            // Leaves result untouched and succeeds when the key is absent, which is how defaults
            // survive. It writes result only after the value has passed.
            bool readNumber (const juce::var& object, const juce::String& name, const char* key, double& result)
            {
                const auto& value = object[key];
                if (value.isVoid())
                    return true;
                if (! isNumber (value) || ! std::isfinite (static_cast<double> (value)))
                    return fail (name + "." + key, "must be a number (got " + describe (value) + ")");
                result = static_cast<double> (value);
                return true;
            }

            // Like readNumber, but for whole numbers that fit 32 unsigned bits. The value is read
            // as a double, which holds 4294967295 exactly, and the range is checked before the
            // cast because converting an out-of-range double to an integer is undefined.
            bool readSeed (const juce::var& object, const juce::String& name, const char* key, juce::uint32& result)
            {
                const auto& value = object[key];
                if (value.isVoid())
                    return true;
                const double number = isNumber (value) ? static_cast<double> (value) : -1.0;
                if (! isNumber (value) || number != std::floor (number) || number < 0.0 || number > 4294967295.0)
                    return fail (name + "." + key, "must be a whole number 0..4294967295 (got " + describe (value) + ")");
                result = static_cast<juce::uint32> (number);
                return true;
            }

            // Strings and booleans are left out on purpose of strictness: juce::var would convert
            // them silently, so "2" in quotes or true would otherwise pass as a number.
            static bool isNumber (const juce::var& v) { return v.isInt() || v.isInt64() || v.isDouble(); }

            // Words for the "(got ...)" part of a message. Strings are quoted so that "2" can be
            // told from the number 2; arrays and objects are only named, not printed.
            static juce::String describe (const juce::var& v)
            {
                if (v.isVoid())
                    return "nothing";
                if (v.isArray())
                    return "an array";
                if (v.isObject())
                    return "an object";
                if (v.isString())
                    return "\"" + v.toString() + "\"";
                return v.toString();
            }

            // Returns false every time, so a check can report and leave in one statement: return
            // fail (...).
            bool fail (const juce::String& key, const juce::String& problem)
            {
                error = key + ": " + problem;
                return false;
            }

            juce::File baseFolder;
            juce::String& error;
            // Upper limit for a path's "output". parseTop replaces this starting value before it
            // reads any path.
            int numOutputs = CarConfig().numOutputs;
        };
    }

    // On failure result is left as it was and error says why; on success error is emptied, so text
    // from an earlier call doesn't linger.
    bool parseCarConfig (const juce::String& json, const juce::File& baseFolder, CarConfig& result, juce::String& error)
    {
        juce::var root;
        const auto parsed = juce::JSON::parse (json, root);
        if (parsed.failed())
        {
            error = "not valid JSON: " + parsed.getErrorMessage();
            return false;
        }

        CarConfig config;
        Parser parser (baseFolder, error);
        if (! parser.parseTop (root, config))
            return false;

        result = std::move (config);
        error.clear();
        return true;
    }

    // Relative "fir" names are resolved against the car file's own folder, so a car and its
    // impulse responses can be moved together.
    bool loadCarConfig (const juce::File& file, CarConfig& result, juce::String& error)
    {
        if (! file.existsAsFile())
        {
            error = file.getFullPathName() + ": car file does not exist";
            return false;
        }

        juce::String text;
        {
            // The inner scope closes the car file before parsing starts, and parsing may open
            // other files.
            juce::FileInputStream stream (file);
            if (! stream.openedOk())
            {
                error = file.getFullPathName() + ": car file cannot be read";
                return false;
            }
            text = stream.readEntireStreamAsString();
        }

        if (! parseCarConfig (text, file.getParentDirectory(), result, error))
        {
            // Puts the file name before the key, giving for example "car.json: paths[0].t60: must
            // be between ...".
            error = file.getFileName() + ": " + error;
            return false;
        }
        return true;
    }
}
